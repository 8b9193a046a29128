// libgd, loaded when the first console or web picture is made. It brings
// libheif and its codecs along, whose loading costs every process of the
// host several milliseconds at start-up, though most never make such a
// picture.
#pragma once

#include <gd.h>

namespace host::gd {

// Null when libgd cannot be loaded or the image cannot be had.
gdImagePtr CreateTrueColor(int width, int height);
gdImagePtr Clone(gdImagePtr image);
// Nothing when libgd cannot be loaded (no image then exists to draw).
void CopyResampled(gdImagePtr dst, gdImagePtr src, int dstX, int dstY, int srcX, int srcY, int dstW, int dstH,
                   int srcW, int srcH);
void Destroy(gdImagePtr image);

}  // namespace host::gd
