#include "service/core/rules/terraform_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "service/core/review/project_template.hpp"
#include "service/core/rules/hcl_blocks.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/rules/masking.hpp"

namespace kestrelwood::rules {
namespace {

using review::Severity;

constexpr std::string_view kHcl = "hcl";

/// One Terraform file under review, with its HCL reading.
struct TerraformFile {
  const ReviewedFile& file;
  const HclDocument& doc;
  std::vector<review::Finding>& findings;

  const HclBlock& block(int index) const { return doc.blocks[static_cast<std::size_t>(index)]; }
  /// The line to report a problem of `block` on: `anchor` when it is added,
  /// else the block's first added line; nothing when the block is unchanged.
  std::optional<int> reportLine(const HclBlock& block, int anchor) const {
    if (anchor > 0 && file.isAdded(anchor)) return anchor;
    return file.firstAddedIn(block.firstLine, block.lastLine);
  }
};

/// `line` with `value` (found at `column`) replaced by `replacement`.
std::string replaceValue(std::string_view line, std::size_t column, std::string_view value,
                         std::string_view replacement) {
  return std::string(line.substr(0, column)) + std::string(replacement) +
         std::string(line.substr(std::min(line.size(), column + value.size())));
}

std::string spaces(std::size_t count) { return std::string(count, ' '); }

/// A top-level resource block of one of `types` (empty entries match nothing).
template <std::size_t N>
bool isResourceOfAny(const HclBlock& block, const std::array<std::string_view, N>& types) {
  return std::any_of(types.begin(), types.end(),
                     [&](std::string_view type) { return !type.empty() && block.isResource(type); });
}

// ---- Attributes set to an unsafe value, with a mechanical fix.

struct ValueRule {
  std::array<std::string_view, 2> resourceTypes;  // an empty entry matches nothing
  std::string_view nestedBlock;                   // empty: the resource's own attribute
  std::string_view attribute;
  std::array<std::string_view, 3> unsafeValues;  // as written, without quotes
  std::string_view safeValue;
  std::string_view rule;  // the catalogue id
};

const std::array<ValueRule, 10> kValueRules = {{
    {{"aws_s3_bucket", "aws_s3_bucket_acl"},
     "",
     "acl",
     {"public-read", "public-read-write", "authenticated-read"},
     "private",
     "aws-s3-public-acl"},
    {{"aws_db_instance", "aws_rds_cluster"},
     "",
     "storage_encrypted",
     {"false"},
     "true",
     "aws-rds-not-encrypted"},
    {{"aws_ebs_volume", ""},
     "",
     "encrypted",
     {"false"},
     "true",
     "aws-ebs-not-encrypted"},
    {{"aws_instance", ""},
     "root_block_device",
     "encrypted",
     {"false"},
     "true",
     "aws-instance-volume-not-encrypted"},
    {{"aws_instance", ""},
     "ebs_block_device",
     "encrypted",
     {"false"},
     "true",
     "aws-instance-volume-not-encrypted"},
    {{"aws_db_instance", ""},
     "",
     "publicly_accessible",
     {"true"},
     "false",
     "aws-rds-public"},
    {{"aws_s3_bucket_public_access_block", ""},
     "",
     "block_public_acls",
     {"false"},
     "true",
     "aws-s3-block-public-acls"},
    {{"aws_s3_bucket_public_access_block", ""},
     "",
     "block_public_policy",
     {"false"},
     "true",
     "aws-s3-block-public-policy"},
    {{"aws_s3_bucket_public_access_block", ""},
     "",
     "ignore_public_acls",
     {"false"},
     "true",
     "aws-s3-ignore-public-acls"},
    {{"aws_s3_bucket_public_access_block", ""},
     "",
     "restrict_public_buckets",
     {"false"},
     "true",
     "aws-s3-restrict-public-buckets"},
}};

bool ruleCoversBlock(const TerraformFile& tf, const ValueRule& rule, const HclBlock& block) {
  const HclBlock* resource = nullptr;
  if (rule.nestedBlock.empty()) {
    resource = block.parent == -1 ? &block : nullptr;
  } else if (!block.isObject && block.type == rule.nestedBlock && block.parent >= 0) {
    resource = &tf.block(block.parent);
    if (resource->parent != -1) resource = nullptr;
  }
  return resource && isResourceOfAny(*resource, rule.resourceTypes);
}

void checkUnsafeValues(const TerraformFile& tf) {
  for (const auto& block : tf.doc.blocks) {
    for (const auto& rule : kValueRules) {
      if (!ruleCoversBlock(tf, rule, block)) continue;
      const auto* attribute = block.attribute(rule.attribute);
      if (!attribute || !tf.file.isAdded(attribute->line)) continue;
      const auto written = unquoted(attribute->value);
      if (std::find(rule.unsafeValues.begin(), rule.unsafeValues.end(), written) == rule.unsafeValues.end() ||
          written.empty())
        continue;
      auto finding = tf.file.finding(rule.rule, attribute->line);
      const bool quoted = written.size() != attribute->value.size();
      const auto safe = quoted ? "\"" + std::string(rule.safeValue) + "\"" : std::string(rule.safeValue);
      const auto line = withoutCr(tf.file.line(attribute->line));
      tf.file.attachFix(finding, attribute->line, 1,
                        {replaceValue(line, attribute->valueColumn, attribute->value, safe)}, kHcl);
      tf.findings.push_back(std::move(finding));
    }
  }
}

// ---- New resources missing a safety attribute, fixed by adding it.

struct MissingRule {
  std::array<std::string_view, 2> resourceTypes;
  std::string_view attribute;
  std::string_view rule;  // the catalogue id
};

const std::array<MissingRule, 2> kMissingRules = {{
    {{"aws_db_instance", "aws_rds_cluster"},
     "storage_encrypted",
     "aws-rds-not-encrypted"},
    {{"aws_ebs_volume", ""},
     "encrypted",
     "aws-ebs-not-encrypted"},
}};

/// A fix that adds `inserted` as the block's first attribute, indented like
/// the block's other attributes.
void attachInsertionFix(const TerraformFile& tf, const HclBlock& block, review::Finding& finding,
                        std::string_view inserted) {
  const auto header = withoutCr(tf.file.line(block.firstLine));
  if (!trimmed(header).ends_with('{')) return;
  const auto indent = block.attributes.empty()
                          ? std::string(leadingBlanks(header)) + "  "
                          : std::string(leadingBlanks(tf.file.line(block.attributes.front().line)));
  tf.file.attachFix(finding, block.firstLine, 1, {std::string(header), indent + std::string(inserted)}, kHcl);
}

void checkMissingAttributes(const TerraformFile& tf) {
  for (const auto& block : tf.doc.blocks) {
    if (block.parent != -1 || !tf.file.isAdded(block.firstLine)) continue;
    for (const auto& rule : kMissingRules) {
      if (!isResourceOfAny(block, rule.resourceTypes) || block.attribute(rule.attribute)) continue;
      // Aurora instances take their encryption from the cluster.
      if (const auto* engine = block.attribute("engine");
          block.isResource("aws_db_instance") && engine && unquoted(engine->value).starts_with("aurora"))
        continue;
      auto finding = tf.file.finding(rule.rule, block.firstLine);
      attachInsertionFix(tf, block, finding, std::string(rule.attribute) + " = true");
      tf.findings.push_back(std::move(finding));
    }
  }
}

// ---- Ingress open to the whole internet.

constexpr std::string_view kOpenIPv4 = "\"0.0.0.0/0\"";
constexpr std::string_view kOpenIPv6 = "\"::/0\"";

/// A port written as a number (quoted or not); nothing for an expression.
std::optional<long> portNumber(const HclBlock& block, std::string_view name) {
  const auto* attribute = block.attribute(name);
  if (!attribute) return std::nullopt;
  auto digits = unquoted(attribute->value);
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  long number = 0;
  for (char c : digits) {
    if (!isAsciiDigit(c)) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return negative ? -number : number;
}

struct OpenPorts {
  Severity severity;
  std::string title;
  std::string what;
};

OpenPorts describePorts(const HclBlock& rule) {
  const auto* protocol = rule.attribute("protocol") ? rule.attribute("protocol") : rule.attribute("ip_protocol");
  const auto protocolName = protocol ? unquoted(protocol->value) : std::string_view{};
  const auto from = portNumber(rule, "from_port");
  const auto to = portNumber(rule, "to_port");
  const bool allPorts = protocolName == "-1" || protocolName == "all" || (from && to && *from <= 0 && *to >= 65535);
  if (allPorts)
    return {Severity::High, "All ports open to the whole internet",
            "on every port, so every service on the instances in this group can be reached and attacked"};
  if (!from || !to)
    return {Severity::Medium, "Ingress open to the whole internet",
            "on the ports of this rule, so whatever listens there can be reached from anywhere"};
  const auto covers = [&](long port) { return *from <= port && port <= *to; };
  if (covers(22))
    return {Severity::High, "SSH open to the whole internet",
            "on the SSH port, which bots scan and try passwords and keys on within minutes of it going up"};
  if (covers(3389))
    return {Severity::High, "RDP open to the whole internet",
            "on the RDP port, a favourite target of password guessing and remote-desktop exploits"};
  const bool single = *from == *to;
  const auto numbers = single ? std::to_string(*from) : std::to_string(*from) + " to " + std::to_string(*to);
  return {Severity::Medium, std::string(single ? "Port " : "Ports ") + numbers + " open to the whole internet",
          std::string(single ? "on port " : "on ports ") + numbers +
              ", so whatever listens there can be reached from anywhere"};
}

bool isIngressRule(const TerraformFile& tf, const HclBlock& block) {
  if (block.isResource("aws_security_group_rule")) {
    const auto* type = block.attribute("type");
    return type && unquoted(type->value) == "ingress";
  }
  if (block.isResource("aws_vpc_security_group_ingress_rule")) return true;
  return !block.isObject && block.type == "ingress" && block.parent >= 0 &&
         tf.block(block.parent).isResource("aws_security_group");
}

void checkOpenIngress(const TerraformFile& tf) {
  for (int index = 0; index < static_cast<int>(tf.doc.blocks.size()); ++index) {
    const auto& block = tf.block(index);
    if (!isIngressRule(tf, block)) continue;
    for (int number = block.firstLine; number <= block.lastLine; ++number) {
      const auto& info = tf.doc.lines[static_cast<std::size_t>(number - 1)];
      if (info.block != index || info.inHeredoc ||
          !isOneOf(info.key, {"cidr_blocks", "ipv6_cidr_blocks", "cidr_ipv4", "cidr_ipv6"}))
        continue;
      const auto line = withoutCr(tf.file.line(number));
      if (line.find(kOpenIPv4) == std::string_view::npos && line.find(kOpenIPv6) == std::string_view::npos) continue;
      const auto reported = tf.reportLine(block, number);
      if (!reported) break;
      const auto ports = describePorts(block);
      auto finding =
          tf.file.finding(ports.severity == Severity::High ? "open-ingress-admin" : "open-ingress", *reported);
      finding.title = ports.title;
      finding.explanation =
          "This ingress rule accepts connections from any address on the internet " + ports.what + ".";
      const auto fixed = replaceAll(replaceAll(line, kOpenIPv4, "\"10.0.0.0/8\""), kOpenIPv6, "\"fd00::/8\"");
      tf.file.attachFix(finding, number, 1, {fixed}, kHcl);
      // The fix's range is a stand-in, which the reader must replace.
      finding.recommendation += " Below, `10.0.0.0/8` stands for your private network: put the right range in.";
      tf.findings.push_back(std::move(finding));
    }
  }
}

// ---- Buckets without a public access block anywhere in the change.

/// What the change's public access blocks point at: the `bucket` values.
struct PublicAccessBlocks {
  std::vector<std::string> bucketValues;

  bool cover(std::string_view bucketName) const {
    const auto reference = "aws_s3_bucket." + std::string(bucketName) + ".";
    return std::any_of(bucketValues.begin(), bucketValues.end(), [&](const std::string& value) {
      // A value that names no bucket resource may point at any bucket.
      return value.find(reference) != std::string::npos || value.find("aws_s3_bucket.") == std::string::npos;
    });
  }
};

bool isIdentifier(std::string_view name) {
  return !name.empty() && !isAsciiDigit(name.front()) &&
         std::all_of(name.begin(), name.end(), [](char c) { return isWordChar(c) || c == '-'; });
}

constexpr std::string_view kNoPublicAccessBlock = "aws-s3-no-public-access-block";

void checkPublicAccessBlocks(const TerraformFile& tf, const PublicAccessBlocks& blocks) {
  for (const auto& block : tf.doc.blocks) {
    if (!block.isResource("aws_s3_bucket") || block.labels.size() < 2 || !tf.file.isAdded(block.firstLine)) continue;
    const auto name = block.labels[1];
    if (blocks.cover(name)) continue;
    auto finding = tf.file.finding(kNoPublicAccessBlock, block.firstLine);
    const auto closing = withoutCr(tf.file.line(block.lastLine));
    if (isIdentifier(name) && block.lastLine > block.firstLine && trimmed(closing) == "}") {
      const auto indent = std::string(leadingBlanks(closing));
      const auto n = std::string(name);
      std::vector<std::string> lines = {std::string(closing), "",
                                        indent + "resource \"aws_s3_bucket_public_access_block\" \"" + n + "\" {",
                                        indent + "  bucket                  = aws_s3_bucket." + n + ".id"};
      for (std::string_view setting :
           {"block_public_acls", "block_public_policy", "ignore_public_acls", "restrict_public_buckets"})
        lines.push_back(indent + "  " + std::string(setting) + spaces(24 - setting.size()) + "= true");
      lines.push_back(indent + "}");
      tf.file.attachFix(finding, block.lastLine, 1, std::move(lines), kHcl);
    }
    tf.findings.push_back(std::move(finding));
  }
}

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
      tf.findings.push_back(tf.file.finding(*rule, added.number));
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
      auto finding = tf.file.finding(kRule, attribute.line);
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
  for (std::string_view prefix : {"git::", "git@", "hg::", "github.com/", "bitbucket.org/"})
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

void checkModuleSources(const TerraformFile& tf) {
  static constexpr std::string_view kUnpinnedVcs = "module-source-unpinned";
  static constexpr std::string_view kUnpinnedRegistry = "module-version-unpinned";
  for (const auto& block : tf.doc.blocks) {
    if (block.parent != -1 || block.type != "module") continue;
    const auto* source = block.attribute("source");
    if (!source || !isPlainStringLiteral(source->value)) continue;
    const auto address = unquoted(source->value);
    const auto kind = classifySource(address);
    const bool unpinned = (kind == SourceKind::Vcs && address.find("?ref=") == std::string_view::npos &&
                           address.find("&ref=") == std::string_view::npos) ||
                          (kind == SourceKind::Registry && !block.attribute("version"));
    if (!unpinned) continue;
    if (const auto line = tf.reportLine(block, source->line))
      tf.findings.push_back(tf.file.finding(kind == SourceKind::Vcs ? kUnpinnedVcs : kUnpinnedRegistry, *line));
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
    if (const auto line = tf.reportLine(entry, entry.firstLine)) tf.findings.push_back(tf.file.finding(kRule, *line));
  }
}

}  // namespace

bool isHclTerraformFile(std::string_view path) {
  return review::isTerraformFile(path) && !lowerAscii(path).ends_with(".json");
}

void checkTerraformFiles(const std::vector<const ReviewedFile*>& files, std::vector<review::Finding>& findings) {
  std::vector<std::pair<const ReviewedFile*, HclDocument>> documents;
  PublicAccessBlocks publicAccess;
  for (const auto* file : files) {
    if (!isHclTerraformFile(file->path())) continue;
    const bool changed = !file->addedLines().empty();
    const bool declaresBlocks = file->change().newText.find("aws_s3_bucket_public_access_block") != std::string::npos;
    if (!changed && !declaresBlocks) continue;
    auto doc = readHcl(file->lines());
    for (const auto& block : doc.blocks)
      if (block.isResource("aws_s3_bucket_public_access_block"))
        if (const auto* bucket = block.attribute("bucket")) publicAccess.bucketValues.emplace_back(bucket->value);
    if (changed) documents.emplace_back(file, std::move(doc));
  }
  for (const auto& [file, doc] : documents) {
    const TerraformFile tf{*file, doc, findings};
    checkUnsafeValues(tf);
    checkMissingAttributes(tf);
    checkOpenIngress(tf);
    checkPublicAccessBlocks(tf, publicAccess);
    checkPolicyWildcards(tf);
    checkProviderCredentials(tf);
    checkModuleSources(tf);
    checkProviderVersions(tf);
  }
}

}  // namespace kestrelwood::rules
