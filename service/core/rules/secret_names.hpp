#pragma once
// Whether the name a value is assigned to says it holds a secret. A name is
// read as words (`aws_secret_access_key`, `clientSecret`, `API-KEY`,
// `apikey`): it holds a secret when a word says password, passwd, pwd,
// passphrase, secret, token, credential(s), creds, auth or key, unless the
// words around it say the value only names, locates or describes one
// (`*_id`, `*_name`, `*_arn`, `*_path`, `*_file`, `*_url`, `*_type`,
// `*_length`, `*_size`), or that the key or token is not a secret at all
// (`public_key`, `kms_key_id`, `key_pair`, `csrf_token`, `sort_key`,
// `primary_key`, `s3_key`, `object_key`, `next_page_token`).
#include <string_view>

namespace kestrelwood::rules {

enum class SecretName {
  None,     // the name says nothing of a secret
  KeyOnly,  // its only secret word is a bare `key` (`key`, `cache.key`): a weaker hint
  Secret,   // password, secret, token, api key, private key, credentials...
};

SecretName classifySecretName(std::string_view name);

/// The pre-filter: whether a line holds any word a secret name is made of,
/// in any letter case (a plain substring search, so it may say yes to names
/// that classify as None).
bool mayHoldSecretName(std::string_view line);

}  // namespace kestrelwood::rules
