// Loading images: from a file, a path, data in memory and a file URL, then
// what an image tells about itself, its EXIF data included.
//   qrx_host run examples/loading.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim images As String = ScriptFolder() + "/images"

Sub Describe(how As String, img As NSImageQRX)
  Print how + ": " + Str(img.width) + " x " + Str(img.height) + " points, valid " + Str(img.isValid) + ", " + _
      Str(img.RepresentationsCount) + " representation(s)"
End Sub

// The same photo four ways. It is stored on its side; its EXIF orientation
// turns it upright, so it is 120 points wide and 160 high.
Dim fromFile As NSImageQRX = NSImageQRX.imageWithContentsOfFile(GetFolderItem(images + "/photo.jpg"))
Describe "photo.jpg from a FolderItem", fromFile
Dim fromPath As NSImageQRX = NSImageQRX.imageWithContentsOfPath(images + "/photo.jpg")
Describe "photo.jpg from a path", fromPath
Dim fromData As NSImageQRX = NSImageQRX.imageWithData(ReadFile(images + "/photo.jpg"))
Describe "photo.jpg from data", fromData
Dim fromURL As NSImageQRX = NSImageQRX.imageWithContentsOfURL("file://" + images + "/photo.jpg")
Describe "photo.jpg from a file URL", fromURL
Dim asStored As New NSImageQRX
Print "ignoring the orientation:", asStored.initWithDataIgnoringOrientation(ReadFile(images + "/photo.jpg")), _
    asStored.width, "x", asStored.height

// What the photo says about itself.
Dim exif As Dictionary = fromFile.EXIFData
Print "EXIF entries:", exif.Count
Print "  taken:", exif.Value("DateTimeOriginal")
Print "  pixels:", exif.Value("PixelXDimension"), "x", exif.Value("PixelYDimension")
Dim size As NSSizeQRX = fromFile.size
Print "size property:", size.width, "x", size.height
Print "first representation:", fromFile.RepresentationWidth(0), "x", fromFile.RepresentationHeight(0), "pixels"
WriteFile(out + "/loading-photo-upright.png", fromFile.PNGRepresentation)

// Every other bundled format, by path.
Dim names() As String
names.Append "alpha.png"
names.Append "sample.tif"
names.Append "sample.gif"
names.Append "sample.pict"
names.Append "drawing.eps"
names.Append "page.pdf"
For Each name As String In names
  Describe name, NSImageQRX.imageWithContentsOfPath(images + "/" + name)
Next

// What the image class reads.
Dim types() As String = NSImageQRX.imageFileTypes
Print "file types read include png:", types.IndexOf("png") >= 0, "tiff:", types.IndexOf("tiff") >= 0, _
    "pdf:", types.IndexOf("pdf") >= 0
