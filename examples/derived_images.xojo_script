// New images made from one: scaled (to a size, with a fraction, flipped,
// proportionally) and faded.
//   qrx_host run examples/derived_images.xojo_script OUTPUT_FOLDER
Dim out As String = Args(0)
Dim photo As NSImageQRX = NSImageQRX.imageWithContentsOfPath(ScriptFolder() + "/images/photo.jpg")

Sub Save(name As String, img As NSImageQRX)
  Print name + ": " + Str(img.width) + " x " + Str(img.height) + " points"
  WriteFile(Args(0) + "/" + name, img.PNGRepresentation)
End Sub

Save "derived-half.png", photo.imageByScalingToSize(60, 80)
Save "derived-double.png", photo.imageByScalingToSize(240, 320)
Save "derived-wide.png", photo.imageByScalingToSize(200, 80)
Save "derived-half-faded.png", photo.imageByScalingToSize(60, 80, 0.5)
Save "derived-flipped.png", photo.imageByScalingToSize(120, 160, 1.0, True, False)
Save "derived-proportional.png", photo.imageByScalingToSize(200, 80, 1.0, False, True)
Save "derived-faded.png", photo.imageByFadingToFraction(0.25)
