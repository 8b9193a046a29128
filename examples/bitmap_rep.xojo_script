// The bitmap representation: made from data and from a picture, its
// properties, its file properties, and an image built from representations.
//   qrx_host run examples/bitmap_rep.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim images As String = ScriptFolder() + "/images"

Sub Describe(name As String, rep As NSBitmapImageRepQRX)
  Print name + ": " + Str(rep.pixelsWide) + " x " + Str(rep.pixelsHigh) + " pixels, " + Str(rep.bitsPerSample) + _
      " bits per sample, " + Str(rep.samplesPerPixel) + " samples, " + Str(rep.bitsPerPixel) + " bits per pixel, " + _
      Str(rep.bytesPerRow) + " bytes per row, alpha " + Str(rep.hasAlpha) + ", planar " + Str(rep.isPlanar) + ", " + _
      rep.colorSpaceName
End Sub

Dim tiff As NSBitmapImageRepQRX = NSBitmapImageRepQRX.imageRepWithData(ReadFile(images + "/sample.tif"))
Describe "sample.tif", tiff
Dim gif As New NSBitmapImageRepQRX(ReadFile(images + "/sample.gif"))
Describe "sample.gif", gif
Print "  frames:", gif.valueForProperty(NSBitmapImageRepQRX.NSImageFrameCount)
Print "can read PNG data:", NSImageRepQRX.canInitWithData(ReadFile(images + "/alpha.png"))

Dim canvas As New Picture(40, 20)
canvas.Graphics.DrawPicture(NSImageQRX.imageWithContentsOfPath(images + "/alpha.png").CopyPictureWithAlpha, 0, 0, 40, 20)
Dim fromPicture As New NSBitmapImageRepQRX(canvas)
Describe "from a picture", fromPicture

// One image, two representations: the host picks by size.
Dim img As New NSImageQRX
Print "empty image:", img.initWithSize(80, 60), img.RepresentationsCount
img.addRepresentation(tiff)
img.addRepresentation(fromPicture)
Print "with two representations:", img.RepresentationsCount
img.removeRepresentation(fromPicture)
Print "after removing one:", img.RepresentationsCount
WriteFile(out + "/bitmap-rep-tiff.png", tiff.PNGRepresentation)
WriteFile(out + "/bitmap-rep-from-picture.png", fromPicture.PNGRepresentation)
