#include "service/core/rules/terraform_rules.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "service/core/review/project_template.hpp"
#include "service/core/rules/hcl_blocks.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/terraform_checks.hpp"

namespace kestrelwood::rules {
namespace {

using terraform::TerraformFile;

// ---- Wildcards in IAM policies.

constexpr std::string_view kWildcardAction = "iam-wildcard-action";

constexpr std::string_view kWildcardServiceAction = "iam-wildcard-service-action";

constexpr std::string_view kWildcardResource = "iam-wildcard-resource";

bool sameWordNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toLowerAscii(x) == toLowerAscii(y); });
}

bool isActionKey(std::string_view key) { return sameWordNoCase(key, "action") || sameWordNoCase(key, "actions"); }
bool isResourceKey(std::string_view key) { return sameWordNoCase(key, "resource") || sameWordNoCase(key, "resources"); }

/// "s3:*": a service name, a colon and a lone star.
bool isServiceWildcard(std::string_view literal) {
  if (literal.size() < 3 || !literal.ends_with(":*")) return false;
  const auto service = literal.substr(0, literal.size() - 2);
  return std::all_of(service.begin(), service.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; });
}

/// Reads one line for wildcard literals, each judged by the nearest key
/// before it on the line, or by the key the line's value belongs to.
const std::string_view* policyWildcard(std::string_view line, std::string_view lineKey) {
  std::string_view lastKey = lineKey;
  const std::string_view* worst = nullptr;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    std::string_view word;
    if (c == '"') {
      const auto close = line.find('"', i + 1);
      if (close == std::string_view::npos) break;
      word = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (isWordChar(c)) {
      const auto begin = i;
      while (i < line.size() && isWordChar(line[i])) ++i;
      word = line.substr(begin, i - begin);
    } else if (c == '#') {
      break;
    } else {
      ++i;
      continue;
    }
    auto after = i;
    while (after < line.size() && isBlank(line[after])) ++after;
    const bool isKey = after < line.size() && (line[after] == ':' || line[after] == '=') &&
                       (after + 1 >= line.size() || line[after + 1] != '=');
    if (isKey) {
      lastKey = word;
    } else if (c == '"' && isActionKey(lastKey) && (word == "*" || isServiceWildcard(word))) {
      worst = word == "*" ? &kWildcardAction : &kWildcardServiceAction;
    } else if (c == '"' && isResourceKey(lastKey) && word == "*" && !worst) {
      worst = &kWildcardResource;
    }
  }
  return worst;
}

void checkPolicyWildcards(const TerraformFile& tf) {
  for (const auto& added : tf.file.addedLines()) {
    if (added.number > static_cast<int>(tf.doc.lines.size())) break;
    const auto& info = tf.doc.lines[static_cast<std::size_t>(added.number - 1)];
    if (const auto* rule = policyWildcard(withoutCr(tf.file.line(added.number)), info.key))
      tf.findings.push_back(tf.finding(*rule, added.number));
  }
}

// ---- Credentials written in provider blocks.

void checkProviderCredentials(const TerraformFile& tf) {
  static constexpr std::string_view kRule = "provider-credentials";
  for (const auto& block : tf.doc.blocks) {
    if (block.parent != -1 || block.type != "provider") continue;
    for (const auto& attribute : block.attributes) {
      if (!isOneOf(attribute.name, {"access_key", "secret_key"}) || !tf.file.isAdded(attribute.line)) continue;
      if (!isPlainStringLiteral(attribute.value) || unquoted(attribute.value).empty()) continue;
      auto finding = tf.finding(kRule, attribute.line);
      finding.explanation = "The provider's `" + std::string(attribute.name) + "` is written in the code (`" +
                            maskSecretValue(unquoted(attribute.value)) +
                            "`), so the credential reaches everyone who can read the repository and stays in its "
                            "history.";
      tf.findings.push_back(std::move(finding));
    }
  }
}

// ---- Unpinned module sources and provider versions.

enum class SourceKind { Other, Vcs, Registry };

SourceKind classifySource(std::string_view source) {
  if (source.starts_with("./") || source.starts_with("../") || source.starts_with("/")) return SourceKind::Other;
  for (std::string_view prefix : {"git::", "git@", "git://", "hg::", "github.com/", "bitbucket.org/"})
    if (source.starts_with(prefix)) return SourceKind::Vcs;
  if (source.find("://") != std::string_view::npos || source.find("::") != std::string_view::npos)
    return source.find(".git") != std::string_view::npos ? SourceKind::Vcs : SourceKind::Other;
  // Registry addresses: namespace/name/provider, with an optional host first
  // and an optional //subdirectory after.
  const auto path = source.substr(0, source.find("//"));
  const auto segments = std::count(path.begin(), path.end(), '/') + 1;
  const bool plain =
      std::all_of(path.begin(), path.end(), [](char c) { return isWordChar(c) || c == '-' || c == '.' || c == '/'; });
  return plain && (segments == 3 || segments == 4) ? SourceKind::Registry : SourceKind::Other;
}

/// A `ref` that names a tag or a commit; a branch such as `main` moves.
bool pinsARef(std::string_view address) {
  auto at = address.find("?ref=");
  if (at == std::string_view::npos) at = address.find("&ref=");
  if (at == std::string_view::npos) return false;
  const auto ref = address.substr(at + 5, address.find('&', at + 5) - (at + 5));
  return !ref.empty() && !isOneOf(ref, {"master", "main", "HEAD", "develop", "trunk"});
}

void checkModuleSources(const TerraformFile& tf) {
  static constexpr std::string_view kUnpinnedVcs = "module-source-unpinned";
  static constexpr std::string_view kUnpinnedRegistry = "module-version-unpinned";
  for (const auto& block : tf.doc.blocks) {
    if (block.parent != -1 || block.type != "module") continue;
    const auto* source = block.attribute("source");
    if (!source) continue;
    const auto value = tf.value(block, *source);
    if (!isPlainStringLiteral(value.code)) continue;
    const auto address = unquoted(value.code);
    const auto kind = classifySource(address);
    const bool unpinned = (kind == SourceKind::Vcs && !pinsARef(address)) ||
                          (kind == SourceKind::Registry && !block.attribute("version"));
    if (!unpinned) continue;
    if (const auto line = tf.reportLine(block, source->line))
      tf.findings.push_back(tf.finding(kind == SourceKind::Vcs ? kUnpinnedVcs : kUnpinnedRegistry, *line));
  }
}

bool mentionsVersionKey(std::string_view line) {
  for (auto pos : findWholeWords(line, "version")) {
    auto after = pos + 7;
    while (after < line.size() && isBlank(line[after])) ++after;
    if (after < line.size() && (line[after] == '=' || line[after] == ':')) return true;
  }
  return false;
}

void checkProviderVersions(const TerraformFile& tf) {
  static constexpr std::string_view kRule = "provider-version-unconstrained";
  for (const auto& entry : tf.doc.blocks) {
    if (!entry.isObject || entry.type.empty() || entry.parent < 0) continue;
    const auto& list = tf.block(entry.parent);
    if (list.type != "required_providers" || list.parent < 0 || tf.block(list.parent).type != "terraform") continue;
    // A one-line entry ({ source = ..., version = ... }) has its attributes on its first line.
    if (entry.attribute("version") || mentionsVersionKey(tf.file.line(entry.firstLine))) continue;
    if (const auto line = tf.reportLine(entry, entry.firstLine)) tf.findings.push_back(tf.finding(kRule, *line));
  }
}

}  // namespace

bool isHclTerraformFile(std::string_view path) {
  return review::isTerraformFile(path) && !lowerAscii(path).ends_with(".json");
}

std::vector<std::string> publicAccessBucketsIn(const ReviewedFile& file) {
  std::vector<std::string> buckets;
  if (!isHclTerraformFile(file.path())) return buckets;
  for (const auto& block : readHcl(file.lines()).blocks)
    if (block.isResource("aws_s3_bucket_public_access_block"))
      if (const auto* bucket = block.attribute("bucket")) buckets.emplace_back(bucket->value);
  return buckets;
}

void checkTerraformModule(const std::vector<const ReviewedFile*>& files,
                          const std::vector<std::string>& publicAccessBuckets, std::vector<review::Finding>& findings) {
  // Every HCL file of the folder is read: a changed one is reviewed, and any
  // one may hold a variable's default or a local that a reviewed one relies on.
  std::vector<std::pair<const ReviewedFile*, HclDocument>> documents;
  const terraform::PublicAccessBlocks publicAccess{publicAccessBuckets};
  terraform::Definitions definitions;
  for (const auto* file : files) {
    if (!isHclTerraformFile(file->path())) continue;
    auto doc = readHcl(file->lines());
    definitions.add(*file, doc);
    documents.emplace_back(file, std::move(doc));
  }
  for (const auto& [file, doc] : documents) {
    if (file->addedLines().empty()) continue;
    const TerraformFile tf{*file, doc, definitions, findings};
    terraform::checkUnsafeValues(tf);
    terraform::checkAbsentAttributes(tf, publicAccess);
    terraform::checkOpenIngress(tf);
    checkPolicyWildcards(tf);
    checkProviderCredentials(tf);
    checkModuleSources(tf);
    checkProviderVersions(tf);
  }
}

}  // namespace kestrelwood::rules
