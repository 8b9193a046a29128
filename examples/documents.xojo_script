// A PDF page, an EPS drawing and a QuickDraw picture as images: their
// representations, their bounds, and each drawn into a PNG.
//   qrx_host run examples/documents.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim images As String = ScriptFolder() + "/images"

Sub Render(name As String, rep As NSImageRepQRX)
  Dim img As New NSImageQRX
  Call img.initWithSize(rep.width, rep.height)
  img.addRepresentation(rep)
  Dim png As MemoryBlock = img.PNGRepresentation
  Dim back As NSImageQRX = NSImageQRX.imageWithData(png)
  Print name + " drawn: " + Str(back.RepresentationWidth(0)) + " x " + Str(back.RepresentationHeight(0)) + " pixels"
  WriteFile(Args(0) + "/" + name, png)
End Sub

Dim pdf As NSPDFImageRepQRX = NSPDFImageRepQRX.imageRepWithData(ReadFile(images + "/page.pdf"))
Dim pdfBounds As NSRectQRX = pdf.bounds
Print "page.pdf:", pdf.pageCount, "page(s), page", pdf.currentPage, "is", pdfBounds.width, "x", pdfBounds.height, "points"
Print "  its PDF data is kept:", pdf.PDFRepresentation.Size = ReadFile(images + "/page.pdf").Size
Render "documents-page.png", pdf

Dim eps As New NSEPSImageRepQRX(ReadFile(images + "/drawing.eps"))
Dim box As NSRectQRX = eps.boundingBox
Print "drawing.eps: bounding box", box.width, "x", box.height
Dim asPdf As NSPDFImageRepQRX = eps.pdfImage
Print "  as PDF:", asPdf.pageCount, "page(s)"
Render "documents-drawing.png", eps

Dim pict As NSPICTImageRepQRX = NSPICTImageRepQRX.imageRepWithData(ReadFile(images + "/sample.pict"))
Dim pictBox As NSRectQRX = pict.boundingBox
Print "sample.pict: bounding box", pictBox.width, "x", pictBox.height
Render "documents-pict.png", pict
