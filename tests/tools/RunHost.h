// Runs the built qrx_host as a person would, for the tests of the runner
// and of the examples: in a folder of the test's own, with its standard
// input, output and messages in files there, so that much output cannot
// block it.
#pragma once

#include <TempFolder.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct Outcome {
  int rc = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Launch {
  std::vector<std::string> args;
  std::string input;     // standard input
  std::string manifest;  // QRX_MANIFEST, when set
};

// Runs qrx_host with `folder` as its current folder.
inline Outcome RunHost(const TempFolder& folder, const Launch& launch) {
  const std::string in = folder.write("stdin.txt", {launch.input.begin(), launch.input.end()});
  const std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
  std::vector<std::string> argv = {QRX_HOST_PATH};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> cargs;
    for (std::string& a : argv)
      cargs.push_back(a.data());
    cargs.push_back(nullptr);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    const int fin = open(in.c_str(), O_RDONLY);
    const int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fin < 0 || fout < 0 || ferr < 0) _exit(126);
    dup2(fin, 0);
    dup2(fout, 1);
    dup2(ferr, 2);
    if (launch.manifest.empty())
      unsetenv("QRX_MANIFEST");
    else
      setenv("QRX_MANIFEST", launch.manifest.c_str(), 1);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = Slurp(out);
  o.err = Slurp(err);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return o;
}
