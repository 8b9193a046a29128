// Every encoder, with its options: the image class's own forms and the
// bitmap representation's, whose options are a Dictionary of properties.
// Each result is read back to show that it holds the image.
//   qrx_host run examples/encoders.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim images As String = ScriptFolder() + "/images"
Dim photo As NSImageQRX = NSImageQRX.imageWithContentsOfPath(images + "/photo.jpg")
Dim alpha As NSImageQRX = NSImageQRX.imageWithContentsOfPath(images + "/alpha.png")

Sub Save(name As String, data As MemoryBlock)
  Dim back As NSImageQRX = NSImageQRX.imageWithData(data)
  Print name + ": reads back as " + Str(back.RepresentationWidth(0)) + " x " + Str(back.RepresentationHeight(0)) + _
      " pixels (" + Str(data.Size) + " bytes)"
  WriteFile(Args(0) + "/" + name, data)
End Sub

// The image class.
Save "encoders-photo.png", photo.PNGRepresentation
Save "encoders-photo.gif", photo.GIFRepresentation
Save "encoders-photo.bmp", photo.BMPRepresentation
Save "encoders-photo.tif", photo.TIFFRepresentation
Save "encoders-photo.jpg", photo.JPEGRepresentation
Save "encoders-photo-q20.jpg", photo.JPEGRepresentationWithCompressionFactor(0.2)
Save "encoders-photo-q95.jpg", photo.JPEGRepresentationWithCompressionFactor(0.95)
Save "encoders-photo-lzw.tif", photo.TIFFRepresentationUsingCompression(NSBitmapImageRepQRX.NSTIFFCompressionLZW, 0)
Save "encoders-photo-packbits.tif", _
    photo.TIFFRepresentationUsingCompression(NSBitmapImageRepQRX.NSTIFFCompressionPackBits, 0)
Print "a smaller factor makes a smaller JPEG:", _
    photo.JPEGRepresentationWithCompressionFactor(0.2).Size < photo.JPEGRepresentationWithCompressionFactor(0.95).Size

// The bitmap representation, with options.
Dim reps() As NSImageRepQRX = alpha.representations
Dim bitmap As NSBitmapImageRepQRX = NSBitmapImageRepQRX(reps(0))
Dim interlaced As New Dictionary
interlaced.Value(NSBitmapImageRepQRX.NSImageInterlaced) = True
Save "encoders-alpha-interlaced.png", bitmap.PNGRepresentation(interlaced)
Dim dither As New Dictionary
dither.Value(NSBitmapImageRepQRX.NSImageDitherTransparency) = True
Save "encoders-alpha-dithered.gif", bitmap.GIFRepresentation(dither)
Dim quality As New Dictionary
quality.Value(NSBitmapImageRepQRX.NSImageCompressionFactor) = 0.5
quality.Value(NSBitmapImageRepQRX.NSImageProgressive) = True
Save "encoders-alpha-progressive.jpg", bitmap.JPEGRepresentation(quality)
Dim lzw As New Dictionary
lzw.Value(NSBitmapImageRepQRX.NSImageCompressionMethod) = NSBitmapImageRepQRX.NSTIFFCompressionLZW
Save "encoders-alpha-lzw.tif", bitmap.TIFFRepresentation(lzw)
Save "encoders-alpha.bmp", bitmap.BMPRepresentation
Print "LZW is offered for TIFF:", bitmap.canBeCompressedUsing(NSBitmapImageRepQRX.NSTIFFCompressionLZW)
