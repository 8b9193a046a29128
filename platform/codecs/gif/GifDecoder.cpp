// GIF reading, record by record: frames past the one asked for are counted
// and timed but their pixel data is skipped undecoded.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/MemoryReader.h"
#include "codecs/gif/Gif.h"

namespace codecs {

namespace {

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
  // A negative length is read as zero bytes. A short read marks the MemoryReader as having run
  // out, which is how failure() later tells truncated from corrupt.
  return int(static_cast<MemoryReader*>(gif->UserData)->read(out, length > 0 ? size_t(length) : 0));
}

// Closes the giflib handle on every way out of decodeGif; the handle is null when the open failed.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

struct Rect {
  int left, top, width, height;
};

// The part of a frame rectangle that lies on the screen.
Rect clip(Rect r, int screenW, int screenH) {
  // Both edges are clamped, not the size, so a frame wholly off the screen comes out empty rather
  // than negative. On a screen 100 wide, left 90 and width 20 give 90 to 100, width 10; left 120
  // gives 100 to 100, width 0.
  int x0 = std::clamp(r.left, 0, screenW), y0 = std::clamp(r.top, 0, screenH);
  int x1 = std::clamp(r.left + r.width, 0, screenW), y1 = std::clamp(r.top + r.height, 0, screenH);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Sets the pixels to transparent black. `r` must already be clipped to the canvas, since nothing
// is checked here.
void clearRect(Bitmap& canvas, Rect r) {
  for (int y = r.top; y < r.top + r.height; ++y)
    std::memset(canvas.row(y) + size_t(r.left) * 4, 0, size_t(r.width) * 4);
}

class Decoder {
 public:
  Decoder(GifFileType* gif, MemoryReader* src, const DecodeOptions& options)
      : gif_(gif), src_(src), options_(options) {}

  Result run(Bitmap& out) {
    const int sw = gif_->SWidth, sh = gif_->SHeight;
    if (sw <= 0 || sh <= 0) return Result::corrupt;
    if (!withinLimit(uint64_t(sw), uint64_t(sh), options_.maxPixels)) return Result::tooLarge;
    Layout layout{uint32_t(sw), uint32_t(sh), 8, 4, true, ColorModel::rgb, false};
    if (Result r = allocate(canvas_, layout, options_.maxPixels); r != Result::ok) return r;
    // Must follow the allocation: the stored canvas is compared with this one by size and copied
    // into it.
    if (Result r = resume(); r != Result::ok) return r;

    // A fresh decode goes on past the wanted frame to count and time the rest. A resumed one stops
    // as soon as that frame is drawn, because the progress already holds the whole file's
    // metadata.
    while (!ended_ && !(resumed_ && done_)) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
        if (Result r = endOfRecords(); r != Result::ok) return r;
        break;
      }
      if (type == TERMINATE_RECORD_TYPE) break;
      Result r = Result::ok;
      if (type == EXTENSION_RECORD_TYPE)
        r = readExtension();
      else if (type == IMAGE_DESC_RECORD_TYPE)
        r = readFrame();
      if (r != Result::ok) return r;
    }
    return finish(out);
  }

 private:
  Result failure() const { return src_->failure(); }

  // A file that stops after the asked-for frame is complete enough; one that
  // stops before it is cut short.
  Result endOfRecords() {
    ended_ = true;
    return frames_ > options_.frame && done_ ? Result::ok : failure();
  }

  // Continues from where the last decode of this data stopped, when that
  // was before the frame asked for; the frames after it are then not
  // counted again (the progress keeps the whole file's metadata).
  Result resume() {
    GifProgress* p = options_.gifProgress;
    if (!p) return Result::ok;
    // Only a strictly earlier frame can be continued from, as a drawn canvas cannot be taken back.
    // Progress after frame 4 serves a request for frame 5 or 9, but a request for frame 4 or 2
    // starts over from the first record.
    const bool usable = p->frame != GifProgress::kNone && p->frame < options_.frame &&
                        p->frame < p->meta.frameCount && p->canvas.size() == canvas_.pixels.size();
    if (!usable) {
      // Emptied now, so a decode that fails later leaves no stale progress behind.
      p->frame = GifProgress::kNone;
      return Result::ok;
    }
    if (!src_->seek(p->nextRecord)) return Result::corrupt;
    std::memcpy(canvas_.pixels.data(), p->canvas.data(), p->canvas.size());
    saved_ = p->saved;
    lastDisposal_ = p->lastDisposal;
    lastRect_ = {p->lastLeft, p->lastTop, p->lastWidth, p->lastHeight};
    // Frame indices carry on from the stored one: after frame 4, the next image read is number 5.
    frames_ = p->frame + 1;
    resumed_ = true;
    return Result::ok;
  }

  // What the next decode continues from: taken once the asked-for frame is
  // drawn, kept only when the whole decode succeeds.
  Result snapshot() {
    if (!options_.gifProgress) return Result::ok;
    if (!support::reserveDecodedBytes(canvas_.pixels.size() + saved_.size())) return Result::tooLarge;
    next_.frame = options_.frame;
    // The wanted frame's rows have all been read by now, and giflib consumes the rest of the image
    // data with the last one, so the reader stands at the next record.
    next_.nextRecord = src_->position();
    next_.canvas = canvas_.pixels;
    next_.saved = saved_;
    next_.lastDisposal = lastDisposal_;
    next_.lastLeft = lastRect_.left;
    next_.lastTop = lastRect_.top;
    next_.lastWidth = lastRect_.width;
    next_.lastHeight = lastRect_.height;
    return Result::ok;
  }

  Result finish(Bitmap& out) {
    // Having seen frames but not the wanted one means the index is past the last; no frames at all
    // means the file holds no image.
    if (!done_) return frames_ ? Result::unsupported : Result::corrupt;
    GifProgress* p = options_.gifProgress;
    if (resumed_) {
      canvas_.meta = p->meta;
    } else {
      canvas_.meta.frameCount = frames_;
      canvas_.meta.loopCount = loopCount_;
      canvas_.meta.interlaced = interlaced_;
      canvas_.meta.frameDurations = std::move(durations_);
    }
    canvas_.meta.frameIndex = options_.frame;
    if (p) {
      // Copied before canvas_ is moved out below. The caller's progress is replaced only here, so
      // a resumed decode that fails leaves the earlier progress usable.
      next_.meta = canvas_.meta;
      *p = std::move(next_);
    }
    out = std::move(canvas_);
    return Result::ok;
  }

  Result readExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failure();
    bool loopBlock = false;
    // giflib puts a sub-block's length in block[0] and its data from block[1] on.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      if (DGifExtensionToGCB(block[0], block + 1, &gcb_) == GIF_ERROR) return Result::corrupt;
      haveGcb_ = true;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11) {
      loopBlock =
          std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
    }
    // Reads to the null block that ends the extension, whatever its kind, so that the next record
    // starts in the right place.
    for (;;) {
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failure();
      if (!block) break;
      // The count is little endian: bytes 44 and 1 give 300.
      if (loopBlock && block[0] >= 3 && block[1] == 1) loopCount_ = uint32_t(block[2] | block[3] << 8);
    }
    return Result::ok;
  }

  Result readFrame() {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return failure();
    const GifImageDesc& d = gif_->Image;
    // A graphic control applies to the next image only, so it is used up here. Without one, the
    // frame has no delay and no transparent index.
    GraphicsControlBlock gcb =
        haveGcb_ ? gcb_ : GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    haveGcb_ = false;
    // Delays are in hundredths of a second: 7 becomes 0.07. Recorded before the skip below, so
    // that skipped frames are timed too.
    durations_.push_back(gcb.DelayTime / 100.0);
    const uint32_t index = frames_++;
    if (d.Width <= 0 || d.Height <= 0) return Result::corrupt;
    if (index > options_.frame || done_) return skipPixels();
    if (!withinLimit(uint64_t(d.Width), uint64_t(d.Height), options_.maxPixels)) return Result::tooLarge;

    // The previous frame's disposal takes effect before this one draws.
    if (lastDisposal_ == DISPOSE_BACKGROUND) clearRect(canvas_, lastRect_);
    if (lastDisposal_ == DISPOSE_PREVIOUS && !saved_.empty()) canvas_.pixels = saved_;
    // The copy is taken after the previous disposal and before drawing, as that is the state to
    // return to. For the wanted frame itself it matters only to a later resumed decode.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS && (index < options_.frame || options_.gifProgress)) {
      try {
        saved_ = canvas_.pixels;
      } catch (const std::bad_alloc&) {
        return Result::outOfMemory;
      }
    }
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map || !map->Colors) return Result::corrupt;
    std::vector<GifPixelType> line;
    try {
      line.resize(size_t(d.Width));
    } catch (const std::bad_alloc&) {
      return Result::outOfMemory;
    }
    const Rect frame{d.Left, d.Top, d.Width, d.Height};
    const Rect visible = clip(frame, int(canvas_.width), int(canvas_.height));
    // Interlaced rows arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9.
    static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    interlaced_ = interlaced_ || d.Interlace;
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = d.Interlace ? kPassStart[pass] : 0; y < d.Height; y += d.Interlace ? kPassStep[pass] : 1) {
        // Rows off the screen are decoded as well, because the LZW data can only be read in
        // sequence.
        if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) return failure();
        int cy = d.Top + y;
        if (cy < visible.top || cy >= visible.top + visible.height) continue;
        uint8_t* px = canvas_.row(uint32_t(cy));
        for (int cx = visible.left; cx < visible.left + visible.width; ++cx) {
          int c = line[size_t(cx - d.Left)];
          // Transparent pixels, and indices beyond the colour table, leave what earlier frames
          // drew.
          if (c == gcb.TransparentColor || c >= map->ColorCount) continue;
          uint8_t* p = px + size_t(cx) * 4;
          p[0] = map->Colors[c].Red;
          p[1] = map->Colors[c].Green;
          p[2] = map->Colors[c].Blue;
          p[3] = 255;
        }
      }
    }
    // The disposal is only noted here and takes effect when the next frame draws, so the result
    // shows this frame as displayed. The clipped rectangle keeps clearRect within the canvas.
    lastDisposal_ = gcb.DisposalMode;
    lastRect_ = visible;
    if (index == options_.frame) {
      done_ = true;
      return snapshot();
    }
    return Result::ok;
  }

  // Steps over the compressed blocks without decoding them. If the data stops here after the
  // wanted frame was drawn, the decode still succeeds and this frame stays counted.
  Result skipPixels() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return endOfRecords();
    while (block)
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return endOfRecords();
    return Result::ok;
  }

  GifFileType* gif_;
  MemoryReader* src_;
  const DecodeOptions& options_;
  // Filled by snapshot() and handed to the caller's progress by finish().
  GifProgress next_;
  bool resumed_ = false;
  Bitmap canvas_;
  std::vector<uint8_t> saved_;
  std::vector<double> durations_;
  GraphicsControlBlock gcb_{};
  bool haveGcb_ = false;
  bool done_ = false;
  bool ended_ = false;  // the data stopped early, after the frame we want
  bool interlaced_ = false;
  uint32_t frames_ = 0;
  // Stays 1 unless a looping extension gives a count.
  uint32_t loopCount_ = 1;
  int lastDisposal_ = DISPOSAL_UNSPECIFIED;
  Rect lastRect_{0, 0, 0, 0};
};

}  // namespace

Result decodeGif(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  if (data.size() < 6 ||
      (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
    return Result::corrupt;
  MemoryReader src(data);
  int err = 0;
  // Declared after `src`, so the handle is closed while the reader its callback uses still exists.
  GifCloser gif{DGifOpen(&src, readFromMemory, &err)};
  if (!gif.gif)
    return src.ranOut()                      ? Result::truncated
           : err == D_GIF_ERR_NOT_ENOUGH_MEM ? Result::outOfMemory
                                             : Result::corrupt;
  // Catches allocations not handled closer by, such as the growing list of durations and the
  // snapshot's copies.
  try {
    Decoder decoder(gif.gif, &src, options);
    return decoder.run(out);
  } catch (const std::bad_alloc&) {
    out = Bitmap();
    return Result::outOfMemory;
  }
}

}  // namespace codecs
