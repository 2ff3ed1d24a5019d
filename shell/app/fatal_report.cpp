#include "shell/app/fatal_report.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace kestrelwood {

std::string debugDescription(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string type = status == 0 && demangled ? demangled.get() : mangled;
  std::string message = error.what();
  std::string quoted;
  for (char c : message) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return type + "(\"" + quoted + "\")";
}

void writeFatalReport(std::ostream& out, const std::exception& error, const std::source_location& where) {
  out << "thread 'main' stopped at " << where.file_name() << ':' << where.line() << ':' << where.column() << ":\n"
      << "error while running the application: " << debugDescription(error) << std::endl;
}

}  // namespace kestrelwood
