#pragma once
// A Terraform security group before and after a change that opens SSH to
// the world: what the offline rules report as high (AWS-0107) on the line
// of the open CIDR. Used by the tests that review whole repositories.
#include <string>

namespace kestrelwood::testing {

inline const std::string kClosedSecurityGroup =
    "resource \"aws_security_group\" \"web\" {\n"
    "  name = \"web\"\n"
    "}\n";

inline const std::string kOpenSshSecurityGroup =
    "resource \"aws_security_group\" \"web\" {\n"
    "  name = \"web\"\n"
    "\n"
    "  ingress {\n"
    "    from_port   = 22\n"
    "    to_port     = 22\n"
    "    protocol    = \"tcp\"\n"
    "    cidr_blocks = [\"0.0.0.0/0\"]\n"
    "  }\n"
    "}\n";

/// The line of `cidr_blocks` in kOpenSshSecurityGroup.
inline constexpr int kOpenCidrLine = 8;

}  // namespace kestrelwood::testing
