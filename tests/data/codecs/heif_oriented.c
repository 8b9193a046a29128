/* Writes a HEIC whose stored pixels are the quadrant image of
 * make_heif_webp.py turned so that the file's own rotation and mirror
 * properties (irot, imir) bring it upright. heif-enc cannot write those
 * properties; libheif's encoder can.
 *   heif_oriented OUT.heic ORIENTATION [exif]
 * ORIENTATION is 1 to 8 as EXIF numbers them; "exif" adds an EXIF block that
 * names the same orientation, as cameras write both. */
#include <libheif/heif.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { W = 64, H = 48 };
static const uint8_t kQuadrants[4][3] = {{220, 40, 40}, {40, 60, 220}, {40, 200, 60}, {230, 210, 40}};

/* Where stored pixel (x, y) lands once the orientation is applied. */
static void landing(int o, int x, int y, int sw, int sh, int* dx, int* dy) {
  switch (o) {
    case 2:
      *dx = sw - 1 - x;
      *dy = y;
      break;
    case 3:
      *dx = sw - 1 - x;
      *dy = sh - 1 - y;
      break;
    case 4:
      *dx = x;
      *dy = sh - 1 - y;
      break;
    case 5:
      *dx = y;
      *dy = x;
      break;
    case 6:
      *dx = sh - 1 - y;
      *dy = x;
      break;
    case 7:
      *dx = sh - 1 - y;
      *dy = sw - 1 - x;
      break;
    case 8:
      *dx = y;
      *dy = sw - 1 - x;
      break;
    default:
      *dx = x;
      *dy = y;
      break;
  }
}

static int check(struct heif_error e) {
  if (e.code == heif_error_Ok) return 0;
  fprintf(stderr, "heif_oriented: %s\n", e.message);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: heif_oriented OUT.heic ORIENTATION [exif]\n");
    return 2;
  }
  const int o = atoi(argv[2]);
  const int sw = o >= 5 ? H : W, sh = o >= 5 ? W : H;
  struct heif_image* image;
  check(heif_image_create(sw, sh, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
  check(heif_image_add_plane(image, heif_channel_interleaved, sw, sh, 8));
  int stride;
  uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      int dx, dy;
      landing(o, x, y, sw, sh, &dx, &dy);
      memcpy(p + y * stride + x * 3, kQuadrants[(dy >= H / 2 ? 2 : 0) + (dx >= W / 2 ? 1 : 0)], 3);
    }
  struct heif_context* context = heif_context_alloc();
  struct heif_encoder* encoder;
  check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
  check(heif_encoder_set_lossy_quality(encoder, 90));
  struct heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = (enum heif_orientation)o;
  struct heif_image_handle* handle;
  check(heif_context_encode_image(context, image, encoder, options, &handle));
  if (argc > 3 && strcmp(argv[3], "exif") == 0) {
    const uint8_t exif[] = {'I', 'I', 42, 0, 8, 0,          0, 0, 1, 0, 0x12, 1, 3,
                            0,   1,   0,  0, 0, (uint8_t)o, 0, 0, 0, 0, 0,    0, 0};
    check(heif_context_add_exif_metadata(context, handle, exif, sizeof exif));
  }
  check(heif_context_write_to_file(context, argv[1]));
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(context);
  return 0;
}
