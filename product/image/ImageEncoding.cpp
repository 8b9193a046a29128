// Encoded representations: the direct host methods, the threaded ones, and
// the worker that encodes for them.
#include <image/ImageAdditions.h>
#include <image/ImageMembers.h>

#include <convert/HostValues.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>
#include <plugin/Threads.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSData.h>
#include <Foundation/NSLog.h>

#include <cstdint>

namespace nsimageqrx::image {
namespace {

enum ImageOperation : std::int32_t {
  kOperationGIF = 1,
  kOperationBMP = 2,
  kOperationPNG = 3,
  kOperationJPEGWithFactor = 4,
  kOperationJPEG = 5,
  kOperationTIFF = 6,
  kOperationTIFFWithCompression = 7,
};

// What a threaded encoder hands its worker. The worker writes `result`
// retained; the caller keeps `image` retained for the whole call.
struct ImageWorkRecord {
  NSData* result;
  NSImage* image;
  double factor;
  std::int32_t operation;
  std::int32_t compression;
};

// The encoding of one operation, on whichever thread runs it; nil for an
// unknown operation or a nil image.
NSData* Encode(NSImage* image, std::int32_t operation, float factor, std::int32_t compression) {
  if (!image) return nullptr;
  switch (operation) {
    case kOperationGIF:
      return ImageAdditionsQRX::GIFRepresentationQRX(image);
    case kOperationBMP:
      return ImageAdditionsQRX::BMPRepresentationQRX(image);
    case kOperationPNG:
      return ImageAdditionsQRX::PNGRepresentationQRX(image);
    case kOperationJPEGWithFactor:
      return ImageAdditionsQRX::JPEGRepresentationWithCompressionFactorQRX(image, factor);
    case kOperationJPEG:
      return ImageAdditionsQRX::JPEGRepresentationQRX(image);
    case kOperationTIFF:
      return image->TIFFRepresentation();
    case kOperationTIFFWithCompression:
      return image->TIFFRepresentationUsingCompression(static_cast<NSTIFFCompression>(compression), factor);
    default:
      return nullptr;
  }
}

void DoImageWork(void* context) {
  auto* record = static_cast<ImageWorkRecord*>(context);
  NameCurrentThread("NSImageCompression");
  AutoreleasePoolScope pool;
  try {
    record->result = objc_retain(
        Encode(record->image, record->operation, static_cast<float>(record->factor), record->compression));
  } catch (NSException* e) {
    NSLog(CFSTR("%@\n"), e);
  }
}

// The direct forms run on the calling thread. Their autoreleased data goes
// into a pool of their own: the host's thread need not have one.
REALmemoryBlock EncodeDirect(REALobject self, std::int32_t operation, double factor = 0,
                             std::int32_t compression = 0) {
  return Guarded(kGuardPool, [&] {
    return NSDataRB(Encode(ImageOf(self), operation, static_cast<float>(factor), compression));
  });
}

REALmemoryBlock EncodeThreaded(REALobject self, std::int32_t operation, double factor = 0,
                               std::int32_t compression = 0) {
  return Guarded(kGuardPool, [&] {
    // The object and its image stay alive while the host runs other threads.
    HostObjectRef keepAlive = HostObjectRef::retain(self);
    ImageWorkRecord record{};
    record.operation = operation;
    record.factor = factor;
    record.compression = compression;
    NSRef<NSImage> image = NSRef<NSImage>::retain(ImageOf(self));
    record.image = image.get();
    RunThreaded(&record, &DoImageWork);
    NSRef<NSData> result = NSRef<NSData>::adopt(record.result);
    return NSDataRB(result.get());
  });
}

}  // namespace

REALmemoryBlock GIFRepresentationQRX(REALobject self) {
  return EncodeDirect(self, kOperationGIF);
}
REALmemoryBlock BMPRepresentationQRX(REALobject self) {
  return EncodeDirect(self, kOperationBMP);
}
REALmemoryBlock PNGRepresentationQRX(REALobject self) {
  return EncodeDirect(self, kOperationPNG);
}
REALmemoryBlock JPEGRepresentationQRX(REALobject self) {
  return EncodeDirect(self, kOperationJPEG);
}
REALmemoryBlock TIFFRepresentation(REALobject self) {
  return EncodeDirect(self, kOperationTIFF);
}
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX(REALobject self, double factor) {
  return EncodeDirect(self, kOperationJPEGWithFactor, factor);
}
REALmemoryBlock TIFFRepresentationUsingCompression(REALobject self, RBInteger compression, double factor) {
  return EncodeDirect(self, kOperationTIFFWithCompression, factor, static_cast<std::int32_t>(compression));
}

REALmemoryBlock GIFRepresentationQRX_MT(REALobject self) {
  return EncodeThreaded(self, kOperationGIF);
}
REALmemoryBlock BMPRepresentationQRX_MT(REALobject self) {
  return EncodeThreaded(self, kOperationBMP);
}
REALmemoryBlock PNGRepresentationQRX_MT(REALobject self) {
  return EncodeThreaded(self, kOperationPNG);
}
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX_MT(REALobject self, double factor) {
  return EncodeThreaded(self, kOperationJPEGWithFactor, factor);
}
REALmemoryBlock JPEGRepresentationQRX_MT(REALobject self) {
  return EncodeThreaded(self, kOperationJPEG);
}
REALmemoryBlock TIFFRepresentation_MT(REALobject self) {
  return EncodeThreaded(self, kOperationTIFF);
}
REALmemoryBlock TIFFRepresentationUsingCompression_MT(REALobject self, RBInteger compression, double factor) {
  return EncodeThreaded(self, kOperationTIFFWithCompression, factor, static_cast<std::int32_t>(compression));
}

}  // namespace nsimageqrx::image
