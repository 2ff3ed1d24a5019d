#pragma once
// Values that look like secrets and are not, in one place for every secret
// rule: documentation examples and placeholders, masked values, and values
// that refer to a secret kept elsewhere. Each test reads the value once and
// keeps no state, so the scanner stays linear in the line's length.
#include <string_view>

namespace kestrelwood::rules {

/// Why a value is not reported as a secret.
enum class AllowReason {
  None,       // nothing known against it
  Example,    // a documentation example, a placeholder or a masked value
  Reference,  // a look-up, a template, a path or a resource id: no secret in it
};

/// A token of a well-known format that only fills the format: a vendor's
/// published example key (AWS's `AKIAIOSFODNN7EXAMPLE`, Firebase's sample
/// Google keys, jwt.io's sample token), "EXAMPLE" in it, `xxxx`, a run of
/// one character, counting filler such as `1234567890` or `abcdefghij`.
bool isExampleToken(std::string_view token);

/// A free-form value (a password, a generic key, the password of an
/// address) that is not a secret: a reference (`${X}`, `$X`, `{{ x }}`,
/// `%(x)s`, `os.environ[...]`, `process.env.X`, `ENV[...]`, `vault:...`,
/// `lookup(...)`, `var.x`, `data.aws_secretsmanager...`, an identifier, a
/// file path, an ARN, a resource id) or an example (what isExampleToken
/// finds, `changeme`, `your-api-key-here`, `<...>`, `REPLACE_ME`, `dummy`,
/// `sample`, `placeholder`, `test`, masked values such as `****` or
/// `sk-...abcd`). `quoted`: the value stood in quotes, so a dotted name in
/// it is text, not code.
AllowReason allowListed(std::string_view value, bool quoted);

}  // namespace kestrelwood::rules
