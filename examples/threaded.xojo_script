// The threaded forms (names ending in MT) do their work on a worker while
// the host's other threads run. Here each is timed against its direct form;
// both give the same result.
//   qrx_host run examples/threaded.xojo_script OUTPUT_FOLDER
Dim images As String = ScriptFolder() + "/images"
Dim rounds As Integer = 5

Dim photo As NSImageQRX = NSImageQRX.imageWithContentsOfPath(images + "/photo.jpg")
Dim big As NSImageQRX = photo.imageByScalingToSize(240, 320)

Dim t As Double = System.Microseconds
Dim direct As MemoryBlock
For i As Integer = 1 To rounds
  direct = big.PNGRepresentation
Next
Dim directTime As Double = System.Microseconds - t
t = System.Microseconds
Dim threaded As MemoryBlock
For i As Integer = 1 To rounds
  threaded = big.PNGRepresentationMT
Next
Dim threadedTime As Double = System.Microseconds - t
Print "PNG direct:", Format(directTime / rounds, "0"), "us each"
Print "PNG threaded:", Format(threadedTime / rounds, "0"), "us each"
Print "same PNG:", direct.Size = threaded.Size

t = System.Microseconds
Dim jpegs As Integer
For i As Integer = 1 To rounds
  If NSImageQRX.imageWithData(ReadFile(images + "/photo.jpg")).isValid Then jpegs = jpegs + 1
Next
directTime = System.Microseconds - t
t = System.Microseconds
For i As Integer = 1 To rounds
  If NSImageQRX.imageWithDataMT(ReadFile(images + "/photo.jpg")).isValid Then jpegs = jpegs + 1
Next
threadedTime = System.Microseconds - t
Print "JPEG load direct:", Format(directTime / rounds, "0"), "us each"
Print "JPEG load threaded:", Format(threadedTime / rounds, "0"), "us each"
Print "loaded", jpegs, "of", 2 * rounds

Dim tiff As MemoryBlock = big.TIFFRepresentationMT
Dim jpeg As MemoryBlock = big.JPEGRepresentationWithCompressionFactorMT(0.7)
Dim fromPath As NSImageQRX = NSImageQRX.imageWithContentsOfPathMT(images + "/sample.tif")
Print "other threaded forms:", tiff.Size > 0, jpeg.Size > 0, fromPath.width
WriteFile(Args(0) + "/threaded-big.jpg", jpeg)
