// Drives NSImageQRX and NSBitmapImageRepQRX through the plugin: loading,
// properties, encoders, scaling, pictures, a representation, exceptions.
Dim source As String = Args(0)
Dim folder As String = Args(1)

Dim img As NSImageQRX = NSImageQRX.imageWithContentsOfPath(source)
Print "loaded", img.isValid, img.width, img.height, img.RepresentationsCount

// Encoders, read back through the data forms.
Dim png As MemoryBlock = img.PNGRepresentation
Dim again As New NSImageQRX(png)
Print "png round trip", again.RepresentationWidth(0), again.RepresentationHeight(0)
Dim jpeg As MemoryBlock = img.JPEGRepresentationWithCompressionFactor(0.5)
Print "jpeg", NSImageQRX.imageWithData(jpeg).isValid
Dim tiff As MemoryBlock = img.TIFFRepresentationMT
Print "tiff threaded", NSImageQRX.imageWithDataMT(tiff).width
WriteFile(folder + "/copy.png", png)

// Derived images.
Dim big As NSImageQRX = img.imageByScalingToSize(48, 32)
Print "scaled", big.width, big.height
Dim faded As NSImageQRX = img.imageByFadingToFraction(0.5)
Print "faded", faded.isValid

// Into a picture and back.
Dim pic As Picture = img.CopyPictureWithAlpha
Print "picture", pic.Width, pic.Height
Dim fromPicture As New NSImageQRX(pic)
Print "from picture", fromPicture.width

// The bitmap representation.
Dim reps() As NSImageRepQRX = img.representations
Dim rep As NSBitmapImageRepQRX = NSBitmapImageRepQRX(reps(0))
Print "bitmap", rep.pixelsWide, rep.pixelsHigh, rep.samplesPerPixel, rep.hasAlpha
Dim options As New Dictionary
options.Value(NSBitmapImageRepQRX.NSImageCompressionFactor) = 0.9
Print "bitmap jpeg", rep.JPEGRepresentation(options).Size > 0
Print "constant", NSBitmapImageRepQRX.NSPNGFileType

// A bad file, handled.
Dim broken As New MemoryBlock(10)
Try
  Dim bad As New NSBitmapImageRepQRX(broken)
  Print "bad file gives", bad Is Nil
Catch e As RuntimeException
  Print "bad file raised", e.Message
End Try
