// Between images and the host's pictures: an image copied into a picture
// (with its alpha channel, or with a mask), a part of it, a picture drawn
// with Graphics, and pictures made into images again.
//   qrx_host run examples/pictures.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim alpha As NSImageQRX = NSImageQRX.imageWithContentsOfPath(ScriptFolder() + "/images/alpha.png")

Sub SaveImage(name As String, img As NSImageQRX)
  Print name + ": " + Str(img.width) + " x " + Str(img.height) + " points"
  WriteFile(Args(0) + "/" + name, img.PNGRepresentation)
End Sub

Dim withAlpha As Picture = alpha.CopyPictureWithAlpha
Print "with alpha:", withAlpha.Width, "x", withAlpha.Height, "alpha channel", withAlpha.HasAlphaChannel
Dim opaque As Picture = alpha.CopyPicture
Print "opaque copy:", opaque.Width, "x", opaque.Height, "alpha channel", opaque.HasAlphaChannel
Dim masked As Picture = alpha.CopyPictureWithMask
Dim mask As Picture = alpha.CopyMask
Print "mask:", mask.Width, "x", mask.Height
Dim part As Picture = alpha.CopyPictureRect(48, 0, 48, 32)
Print "right half of the top:", part.Width, "x", part.Height

// Back into images.
SaveImage "pictures-from-alpha-picture.png", New NSImageQRX(withAlpha)
SaveImage "pictures-from-picture-and-mask.png", New NSImageQRX(masked, mask)
SaveImage "pictures-mask.png", New NSImageQRX(mask)
SaveImage "pictures-part.png", New NSImageQRX(part)

// A picture drawn with Graphics: the image twice, the second time smaller.
Dim canvas As New Picture(160, 80)
canvas.Graphics.DrawPicture(withAlpha, 0, 0, 96, 64)
canvas.Graphics.DrawPicture(withAlpha, 100, 10, 48, 32, 0, 0, 96, 64)
Dim drawn As New NSImageQRX
Print "picture into an image:", drawn.initWithPicture(canvas)
SaveImage "pictures-drawn.png", drawn
