// Host picture speed: Graphics.DrawPicture of a 2000 x 2000 picture at full
// size and halved, for desktop pictures (plain, masked, with the drawing
// cache made anew each time) and gd pictures, and the Core Graphics image
// of a masked picture; megapixels of the source per second.
#include <host/Host.h>
#include <host/Pictures.h>

#include <CoreGraphics/CGImage.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using Obj = REALobjectStruct*;
using DrawPictureFn = void (*)(Obj, Obj, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);

// The square picture has 4,000,000 pixels; the rates below count these.
constexpr std::int32_t kSide = 2000;

// Looks a host function up by name and casts it to F. The compiler cannot check the cast, so F
// must match the function's real signature.
template <class F>
F EntryPoint(const char* name) {
  return reinterpret_cast<F>(host::Host::resolver()(name));
}

// A busy picture: stripes of colour that change with every row and column.
host::ObjectRef Source(bool masked) {
  host::ObjectRef p = host::NewPicture(kSide, kSide);
  for (std::int32_t y = 0; y < kSide; y += 8)
    host::FillPicture(p.get(), 0, y, kSide, 4, host::RGBA{std::uint8_t(y), 40, 200, 255});
  // These columns go over the rows drawn before: (0, 0) has a column's colour, (8, 0) a row's, and
  // (8, 4) keeps what NewPicture gave it. The varying channel wraps at 256.
  for (std::int32_t x = 0; x < kSide; x += 16)
    host::FillPicture(p.get(), x, 0, 8, kSide, host::RGBA{20, std::uint8_t(x), 90, 255});
  if (masked) {
    host::ObjectRef mask = host::PictureMask(p.get(), true);
    // Only the left 1000 columns of the mask become mid-grey; the rest stays as the mask was made.
    host::FillPicture(mask.get(), 0, 0, kSide / 2, kSide, host::RGBA{128, 128, 128, 255});
  }
  return p;
}

void Draw(benchmark::State& state, host::AppKind app, bool masked, std::int32_t destSide, bool clearCache) {
  host::Host& h = host::Host::get();
  // The reset selects the kind of application, so it comes before the lookups and before any
  // picture is made.
  h.reset({.app = app});
  auto graphicsOf = EntryPoint<Obj (*)(Obj)>("pluginPictureGraphicsGetter");
  auto loadMethod = EntryPoint<void* (*)(Obj, const char*)>("REALLoadObjectMethod");
  auto clear = EntryPoint<void (*)(Obj)>("REALPictureClearCache");
  {
    host::ObjectRef src = Source(masked);
    host::ObjectRef dest = host::NewPicture(destSide, destSide);
    // Takes over the reference that the getter returns.
    host::ObjectRef g = host::ObjectRef::adopt(graphicsOf(dest.get()));
    // The method is found by its full declaration. The defaults in that text do not apply to a
    // call through the C++ pointer, so the call below passes all the source coordinates itself.
    auto draw = reinterpret_cast<DrawPictureFn>(
        loadMethod(g.get(),
                   "DrawPicture(Image as Picture, x as Integer, y as Integer, w as Integer, h as Integer, "
                   "sx as Integer = 0, sy as Integer = 0, sw as Integer = -10000, sh as Integer = -10000)"));
    for (auto _ : state) {
      // Clearing inside the loop puts the rebuilding of the cache into the measured time.
      if (clearCache) clear(src.get());
      draw(g.get(), src.get(), 0, 0, destSide, destSide, 0, 0, kSide, kSide);
      benchmark::DoNotOptimize(host::PicturePixel(dest.get(), 1, 1));
    }
  }
  // kIsRate only divides by time, so the iterations are multiplied in here: 10 draws in 0.02 s
  // give 40 / 0.02 = 2000. Starting from a double avoids integer overflow.
  state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}

void CopyMaskedImage(benchmark::State& state) {
  host::Host::get().reset({});
  auto copy = EntryPoint<CGImageRef (*)(Obj)>("REALCopyPictureCGImage");
  auto clear = EntryPoint<void (*)(Obj)>("REALPictureClearCache");
  {
    host::ObjectRef src = Source(true);
    for (auto _ : state) {
      // Without this, a later copy could reuse what an earlier one had cached.
      clear(src.get());
      CGImageRef image = copy(src.get());
      benchmark::DoNotOptimize(image);
      // The copy hands over a reference, which must be released in each iteration or the images
      // would pile up.
      CGImageRelease(image);
    }
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}

// The values after the case name go to Draw in order: application kind, masked, destination side,
// clear cache.
BENCHMARK_CAPTURE(Draw, DesktopFullSize, host::AppKind::Desktop, false, kSide, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, DesktopHalved, host::AppKind::Desktop, false, kSide / 2, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, DesktopMaskedFreshCache, host::AppKind::Desktop, true, kSide, true)
    ->Unit(benchmark::kMillisecond);
// The console cases repeat the two unmasked desktop ones with only the application kind changed,
// so they compare pair by pair.
BENCHMARK_CAPTURE(Draw, ConsoleFullSize, host::AppKind::Console, false, kSide, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Draw, ConsoleHalved, host::AppKind::Console, false, kSide / 2, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CopyMaskedImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
