// qrx_host itself, run as a person runs it: its usage, its commands, the
// host options, scripts that drive the plugin's classes, and what it says
// when a script goes wrong.
#include "RunHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kScripts = std::string(QRX_SOURCE_DIR) + "/tests/tools/scripts";
const std::string kPng = std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/rgba.png";

TEST(QrxHost, WithoutArgumentsPrintsItsUsageAndWritesNothing) {
  TempFolder folder("qrx_host_usage");
  const Outcome o = RunHost(folder, {});
  EXPECT_EQ(o.rc, 0);
  EXPECT_TRUE(o.out.starts_with("usage: qrx_host")) << o.out;
  EXPECT_NE(o.out.find("run SCRIPT"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(QrxHost, AnUnknownCommandIsRefused) {
  TempFolder folder("qrx_host_unknown");
  const Outcome o = RunHost(folder, {{"frobnicate"}});
  EXPECT_EQ(o.rc, 2);
  EXPECT_TRUE(o.err.starts_with("qrx_host: unknown command or option \"frobnicate\"")) << o.err;
}

TEST(QrxHost, RunsAScriptFromStandardInputWithItsArguments) {
  TempFolder folder("qrx_host_stdin");
  const Outcome o =
      RunHost(folder, {{"run", "-", "one", "two"}, "For Each a As String In Args()\n  Print a\nNext\n"});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "one\ntwo\n");
}

TEST(QrxHost, ListPrintsAClassWithItsMembersAsDeclarations) {
  TempFolder folder("qrx_host_list");
  const Outcome o = RunHost(folder, {{"list", "nsbitmapimagerepqrx"}});
  EXPECT_EQ(o.rc, 0) << o.err;
  for (const char* line : {"Class NSBitmapImageRepQRX Inherits NSImageRepQRX\n",
                           "  Const NSPNGFileType = 4\n", "  Property bitsPerPixel As Integer (read-only)\n",
                           "  Shared imageRepWithData(data as Memoryblock) as NSBitmapImageRepQRX\n"})
    EXPECT_NE(o.out.find(line), std::string::npos) << line;
  const Outcome all = RunHost(folder, {{"list"}});
  EXPECT_NE(all.out.find("Class NSImageQRX\n"), std::string::npos);
  EXPECT_NE(all.out.find("Class Picture\n"), std::string::npos);
  const Outcome unknown = RunHost(folder, {{"list", "NSImageQXR"}});
  EXPECT_EQ(unknown.rc, 1);
  EXPECT_EQ(unknown.err, "qrx_host: no class is named NSImageQXR (did you mean NSImageQRX?)\n");
}

// The plugin's classes driven through the host: every value the script
// made is given back, which --check-references reports.
TEST(QrxHost, DrivesTheImageAndBitmapClasses) {
  TempFolder folder("qrx_host_plugin");
  const Outcome o = RunHost(folder, {{"--check-references", "run", kScripts + "/image_and_bitmap.xojo_script",
                                      kPng, folder.path().string()}});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out,
            "loaded True 24 16 1\n"
            "png round trip 24 16\n"
            "jpeg True\n"
            "tiff threaded 24\n"
            "scaled 48 32\n"
            "faded True\n"
            "picture 24 16\n"
            "from picture 24\n"
            "bitmap 24 16 4 True\n"
            "bitmap jpeg True\n"
            "constant 4\n"
            "bad file gives False\n");
  EXPECT_EQ(o.err, "references: every value the script made was given back\n");
  EXPECT_TRUE(std::filesystem::file_size(folder / "copy.png") > 100);
}

// Each host option makes the host one a plugin can tell apart.
TEST(QrxHost, HostOptionsMakeAnotherHost) {
  struct Row {
    std::vector<std::string> options;
    const char* script;
    const char* out;
  };
  const char* picture = "Dim p As New Picture(4, 4)\nPrint p.HasAlphaChannel\n";
  const char* names = "Print NSImageQRX.NSImageNameShareTemplate = \"\"\n";
  const char* companion = "Print \"NSSizeQRX\", 1\n";
  const Row rows[] = {
      {{}, picture, "True\n"},
      {{"--console"}, picture, "False\n"},  // a console picture has no alpha channel
      {{"--host-version", "2013.0"}, picture, "True\n"},
      {{}, names, "False\n"},
      {{"--older-system"}, names, "True\n"},
      {{}, companion, "NSSizeQRX 1\n"},
  };
  TempFolder folder("qrx_host_options");
  for (const Row& row : rows) {
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"run", "-"});
    const Outcome o = RunHost(folder, {args, row.script});
    SCOPED_TRACE(row.script);
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(o.out, row.out);
  }
  // Hosts before 2011.04 make pictures with a depth only.
  const Outcome older = RunHost(folder, {{"--host-version", "2010.05", "run", "-"}, picture});
  EXPECT_EQ(older.rc, 1);
  EXPECT_TRUE(older.err.starts_with(
      "<stdin>:1:10: error: Picture.Constructor: no overload takes (Integer 4, Integer 4)"))
      << older.err;
  // Without the companion its classes are not there.
  const Outcome o = RunHost(folder, {{"--no-companion", "run", "-"}, "Dim s As NSSizeQRX\n"});
  EXPECT_EQ(o.rc, 1);
  EXPECT_TRUE(o.err.starts_with("<stdin>:1:5: error: unknown type NSSizeQRX")) << o.err;
  const Outcome bad = RunHost(folder, {{"--host-version", "soon", "run", "-"}, ""});
  EXPECT_EQ(bad.rc, 2);
}

TEST(QrxHost, AnExceptionFromThePluginStopsTheScriptWithItsClassAndLine) {
  TempFolder folder("qrx_host_raise");
  const Outcome o = RunHost(folder, {{"run", "-"},
                                     "Dim img As NSImageQRX\nPrint \"before\"\n"
                                     "img = NSImageQRX.imageWithData(\"\")\nPrint \"after\"\n"});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(o.out, "before\n");
  EXPECT_EQ(o.err,
            "<stdin>:3:18: uncaught NilObjectException: String is empty\n"
            "    img = NSImageQRX.imageWithData(\"\")\n                     ^\n");
}

// Nil fits a MemoryBlock and a String parameter alike; the declared type
// of the variable passed chooses between the overloads, as in the host.
TEST(QrxHost, ANilVariableChoosesTheOverloadOfItsDeclaredType) {
  TempFolder folder("qrx_host_nil_overload");
  const char* script =
      "Dim m As MemoryBlock\nDim s As String\n"
      "Try\n  Call NSImageQRX.imageWithData(m)\nCatch e As NilObjectException\n  Print e.Message\nEnd Try\n"
      "Try\n  Call NSImageQRX.imageWithData(s)\nCatch e As NilObjectException\n  Print e.Message\nEnd Try\n"
      // Constructors too: (data as Memoryblock) takes a Nil, (pic as Picture) refuses it.
      "Dim p As Picture\n"
      "Try\n  Dim r As New NSBitmapImageRepQRX(m)\n  Print r.pixelsWide\nCatch e As NilObjectException\n"
      "  Print e.Message\nEnd Try\n"
      "Try\n  Dim r As New NSBitmapImageRepQRX(p)\n  Print r.pixelsWide\nCatch e As NilObjectException\n"
      "  Print e.Message\nEnd Try\n";
  const Outcome o = RunHost(folder, {{"run", "-"}, script});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "Memoryblock is nil\nString is empty\n0\nImage is nil\n");
}

// As in the host, a shared member is reached through an object of its
// class as well as through the class.
TEST(QrxHost, ASharedMemberThroughAnObject) {
  TempFolder folder("qrx_host_shared");
  const Outcome o = RunHost(
      folder, {{"run", "-"},
               "Dim img As New NSImageQRX(2, 2)\nPrint img.imageNamed(img.NSImageNameComputer).isValid, "
               "NSImageQRX.imageNamed(NSImageQRX.NSImageNameComputer).isValid\n"});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "True True\n");
}

TEST(QrxHost, WrittenFilesAreNotedInTheManifest) {
  TempFolder folder("qrx_host_manifest");
  const std::string manifest = (folder / "manifest.tsv").string();
  const std::string script = folder.write("w.xojo_script", [] {
    const std::string s =
        "Dim m As New MemoryBlock(3)\n\nWriteFile(\"out.bin\", m)\nWriteFile(\"two.bin\", \"ab\")\n"
        "Sub Save(name As String)\n  WriteFile(name, \"x\")\nEnd Sub\nSave \"three.bin\"\n";
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }());
  const Outcome o = RunHost(folder, {{"run", "w.xojo_script"}, "", manifest});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(Slurp(manifest), (folder / "out.bin").string() + "\tw.xojo_script\t3\n" +
                                 (folder / "two.bin").string() + "\tw.xojo_script\t4\n" +
                                 // What a Sub writes is noted at the line that called it.
                                 (folder / "three.bin").string() + "\tw.xojo_script\t8\n");
  EXPECT_EQ(std::filesystem::file_size(folder / "out.bin"), 3u);
  (void)script;
}

// A file cut short: its header may still read (then the image is there
// until its pixels are wanted), but scaling and writing it fail, the
// command exits 1 and no output file is left behind.
TEST(QrxHost, ConvertOfATruncatedFileFails) {
  struct Row {
    const char* file;
    const char* says;  // on standard error
  };
  const Row rows[] = {
      {"rgba.png", "cannot be scaled to 8x8"},
      {"rgb24.bmp", "cannot be scaled to 8x8"},
      {"transparent.gif", "cannot be scaled to 8x8"},
      {"baseline.jpg", "holds no image that can be read"},
  };
  TempFolder folder("qrx_host_truncated");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string whole = Slurp(std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + row.file);
    ASSERT_GT(whole.size(), 100u);
    const std::string cut =
        folder.write(std::string("cut-") + row.file,
                     std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    const Outcome o = RunHost(folder, {{"convert", cut, "out.png", "--size", "8x8"}});
    EXPECT_EQ(o.rc, 1) << o.out << o.err;
    EXPECT_NE(o.err.find(row.says), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
  }
  // The whole file converts with the same command.
  const Outcome whole = RunHost(folder, {{"convert", kPng, "out.png", "--size", "8x8"}});
  EXPECT_EQ(whole.rc, 0) << whole.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "out.png"));
}

TEST(QrxHost, ASyntaxErrorNamesTheFileLineAndColumn) {
  TempFolder folder("qrx_host_syntax");
  folder.write("bad.xojo_script", {'P', 'r', 'i', 'n', 't', ' ', '(', '1', '\n'});
  const Outcome o = RunHost(folder, {{"run", "bad.xojo_script"}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(
      o.err,
      "bad.xojo_script:1:9: syntax error: expected \")\" to close the \"(\", found the end of the line\n"
      "    Print (1\n            ^\n");
  const Outcome missing = RunHost(folder, {{"run", "none.xojo_script"}});
  EXPECT_EQ(missing.rc, 2);
  EXPECT_EQ(missing.err, "qrx_host: cannot read the script none.xojo_script\n");
  const Outcome folderAsScript = RunHost(folder, {{"run", "."}});
  EXPECT_EQ(folderAsScript.rc, 2);
  EXPECT_EQ(folderAsScript.err, "qrx_host: cannot read the script .\n");
}

}  // namespace
