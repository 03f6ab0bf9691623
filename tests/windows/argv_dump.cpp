// A child for the Windows unit tests: writes the arguments it received, as CommandLineToArgvW
// splits its command line, to the file named by its last argument, one UTF-8 line each. With
// "--wait" as its only argument after the program's name, it runs until it is ended instead.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  if (argc == 2 && std::wstring(argv[1]) == L"--wait") {
    Sleep(INFINITE);
    return 0;
  }
  FILE* out = _wfopen(argv[argc - 1], L"wb");
  if (!out) return 3;
  for (int i = 0; i < argc - 1; ++i) std::fprintf(out, "%s\n", utf8(argv[i]).c_str());
  std::fclose(out);
  return 0;
}
