// Why a module cannot be loaded, in the load reasons of JudgeProtocol.h: the
// supervisor's look at the file's ELF header, and the worker's reading of dlerror.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "simulation/judge_host/Host.h"
#include "simulation/judge_host/JudgeProtocol.h"

// The ELF header of this program, which the static linker provides.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace k2::judgehost {

namespace {

uint16_t Half(const unsigned char* p, unsigned char data) {
  return data == ELFDATA2LSB ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                             : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The longest run of name characters at the start of text.
std::string NameAt(const char* text) {
  size_t n = 0;
  while (text[n] != '\0' && IsNameChar(text[n]) && n < MaxReasonName) ++n;
  return std::string(text, n);
}

}  // namespace

std::string CheckModuleFile(const std::string& path) {
  // Non-blocking: a FIFO put in the module's place must not hold the supervisor.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string();  // the worker's dlopen says why
  struct stat st;
  unsigned char head[sizeof(Elf64_Ehdr)] = {};
  ssize_t n = 0;  // a folder or a device is no library either
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do n = pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
  }
  close(fd);
  if (n < 0) return std::string();
  // e_type and e_machine come right after e_ident in both classes.
  constexpr size_t MachineEnd = EI_NIDENT + 4;
  if (static_cast<size_t>(n) < MachineEnd || std::memcmp(head, ELFMAG, SELFMAG) != 0)
    return std::string(1, ReasonNotLibrary);
  const unsigned char cls = head[EI_CLASS], data = head[EI_DATA];
  if ((cls != ELFCLASS32 && cls != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
    return std::string(1, ReasonNotLibrary);
  const uint16_t type = Half(head + EI_NIDENT, data);
  const uint16_t machine = Half(head + EI_NIDENT + 2, data);
  if (cls != __ehdr_start.e_ident[EI_CLASS] || data != __ehdr_start.e_ident[EI_DATA] ||
      machine != __ehdr_start.e_machine)
    return std::string(1, ReasonMachine) + std::to_string(cls) + "." + std::to_string(machine);
  if (type != ET_DYN) return std::string(1, ReasonNotLibrary);
  return std::string();
}

std::string ClassifyLoadFailure(const char* error, const std::string& module) {
  if (!error) return std::string(1, ReasonLoader);
  // glibc: "FILE: undefined symbol: NAME" (", version V" may follow).
  if (const char* at = std::strstr(error, "undefined symbol: ")) {
    const std::string name = NameAt(at + std::strlen("undefined symbol: "));
    if (!name.empty()) return ReasonUndefined + name;
  }
  // glibc: "LIBRARY: cannot open shared object file: ..." for a library the module
  // needs; the module's own name there means the module itself could not be opened.
  if (const char* at = std::strstr(error, ": cannot open shared object file")) {
    const std::string name(error, static_cast<size_t>(at - error));
    if (name != module && IsReasonName(name.data(), name.size())) return ReasonDependency + name;
  }
  return std::string(1, ReasonLoader);
}

}  // namespace k2::judgehost
