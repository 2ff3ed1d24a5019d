# The Debian package kestrelwood_<version>_amd64.deb, made by `cpack -G DEB`
# in the build folder (scripts/package). Its dependencies are computed from
# the binaries by dpkg-shlibdeps, never typed by hand.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrelwood)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrelwood developers")
set(CPACK_PACKAGE_CONTACT "Kestrelwood developers <developers@kestrelwood.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "review the changes of a git branch with an AI model")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; cpack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrelwood opens one window in which you choose a git repository and a
branch, review the branch's changes since it left its base branch, and apply
the fixes the review suggests. The offline rules find secrets, risky changes
and Terraform and Ansible mistakes without any network.
.
The review runs in the local service kestrelwood-review, which listens on
127.0.0.1:3030 only; a systemd user socket starts it on first use.")

# Installing (and so packaging) builds only what is installed, which
# scripts/package builds first, not every test and benchmark of the project.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON CACHE BOOL "install without building every target")

include(CPack)
