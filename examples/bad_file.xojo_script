// A file that is not what it claims: broken.png is cut off after its
// header. Whatever gives up on it, the script handles it in Try.
//   qrx_host run examples/bad_file.xojo_script OUTPUT_FOLDER
Dim images As String = ScriptFolder() + "/images"

Try
  Dim broken As NSImageQRX = NSImageQRX.imageWithContentsOfPath(images + "/broken.png")
  Dim png As MemoryBlock = broken.PNGRepresentation
  Print "broken.png gave", png.Size, "bytes"
Catch e As NilObjectException
  Print "broken.png could not be used: " + e.Message
End Try

// A file that does not exist at all.
Try
  Dim data As MemoryBlock = ReadFile(images + "/missing.png")
  Print "read", data.Size, "bytes"
Catch e As RuntimeException
  Print "missing.png: " + e.Message
End Try

// The good files still load after that.
Print "alpha.png still loads:", NSImageQRX.imageWithContentsOfPath(images + "/alpha.png").isValid
