#include "service/core/apply/atomic_write.hpp"

#include <system_error>

#include "service/core/files/disk_tree.hpp"

namespace kestrelwood::apply {

void writeFileAtomically(int folder, const std::string& name, std::string_view bytes, mode_t permissions) {
  const auto status = files::replaceFileAt(folder, name, bytes, permissions);
  if (!status.ok()) throw std::system_error(status.error, std::generic_category(), std::string(status.step));
}

}  // namespace kestrelwood::apply
