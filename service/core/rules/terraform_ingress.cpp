// Ingress open to the whole internet, in every cloud's own shape: where the
// sources are written, how ports and protocols are, and which rows the
// finding reports under (each cloud's scanners know it by their own ids).
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/terraform_checks.hpp"

namespace kestrelwood::rules::terraform {
namespace {

using review::Severity;

/// The catalogue rows of one cloud: SSH, RDP or every port; other ports.
struct IngressRows {
  std::string_view admin;
  std::string_view other;
};

constexpr IngressRows kAws{"open-ingress-admin", "open-ingress"};
constexpr IngressRows kGoogle{"gcp-open-ingress-admin", "gcp-open-ingress"};
constexpr IngressRows kAzure{"azure-open-ingress-admin", "azure-open-ingress"};
constexpr IngressRows kDigitalOcean{"digitalocean-open-ingress-admin", "digitalocean-open-ingress"};
constexpr IngressRows kOpenStack{"openstack-open-ingress-admin", "openstack-open-ingress"};

struct PortRange {
  long from = 0;
  long to = 0;
};

/// What an allowing rule lets in (several `allow` blocks add up).
struct Exposure {
  bool allPorts = false;
  bool unknownPorts = false;  // written as an expression, or not at all where a port is needed
  std::vector<PortRange> ranges;
  std::string portless;  // a protocol without ports (ICMP) that the rule allows

  void add(const Exposure& other) {
    allPorts = allPorts || other.allPorts;
    unknownPorts = unknownPorts || other.unknownPorts;
    ranges.insert(ranges.end(), other.ranges.begin(), other.ranges.end());
    if (portless.empty()) portless = other.portless;
  }
  static Exposure everyPort() {
    Exposure exposure;
    exposure.allPorts = true;
    return exposure;
  }
  static Exposure unwrittenPorts() {
    Exposure exposure;
    exposure.unknownPorts = true;
    return exposure;
  }
  static Exposure portlessTraffic(std::string protocol) {
    Exposure exposure;
    exposure.portless = std::move(protocol);
    return exposure;
  }
  void addRange(PortRange range) {
    if (range.from <= 1 && range.to >= 65535)
      allPorts = true;
    else
      ranges.push_back(range);
  }
};

/// One rule that allows traffic in: where its sources are written and what
/// it lets through.
struct IngressRule {
  const HclBlock* sources = nullptr;  // the block whose attributes name the sources
  std::span<const std::string_view> sourceKeys;
  bool serviceTags = false;  // Azure: "*", "Internet" and "Any" mean everyone too
  Exposure exposure;
  IngressRows rows;
};

constexpr std::array<std::string_view, 4> kAwsSources = {"cidr_blocks", "ipv6_cidr_blocks", "cidr_ipv4",
                                                         "cidr_ipv6"};
constexpr std::array<std::string_view, 1> kGoogleSources = {"source_ranges"};
constexpr std::array<std::string_view, 2> kAzureSources = {"source_address_prefix", "source_address_prefixes"};
constexpr std::array<std::string_view, 1> kDigitalOceanSources = {"source_addresses"};
constexpr std::array<std::string_view, 1> kOpenStackSources = {"remote_ip_prefix"};
constexpr std::array<std::string_view, 1> kOpenStackComputeSources = {"cidr"};

/// A port or a range of ports as written ("22", 22, "8000-9000").
std::optional<PortRange> portRange(std::string_view written) {
  const auto text = unquoted(trimmed(written));
  const auto number = [](std::string_view digits) -> std::optional<long> {
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
      return std::nullopt;
    const long value = std::stol(std::string(digits));
    return negative ? -value : value;
  };
  const auto dash = text.find('-', 1);
  if (dash == std::string_view::npos) {
    const auto port = number(text);
    if (!port) return std::nullopt;
    return PortRange{*port, *port};
  }
  const auto from = number(text.substr(0, dash));
  const auto to = number(text.substr(dash + 1));
  if (!from || !to) return std::nullopt;
  return PortRange{*from, *to};
}

/// The items of a list written as `[a, "b"]` (or the one value when it is
/// not a list); nothing for an expression that builds a list.
std::optional<std::vector<std::string_view>> listItems(std::string_view code) {
  code = trimmed(code);
  if (!code.starts_with('[')) return std::vector<std::string_view>{code};
  if (!code.ends_with(']')) return std::nullopt;
  std::vector<std::string_view> items;
  auto rest = code.substr(1, code.size() - 2);
  while (!trimmed(rest).empty()) {
    const auto comma = rest.find(',');
    const auto item = trimmed(rest.substr(0, comma));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

/// Adds the ports of a list such as `["22", "8000-9000"]`.
void addPortList(Exposure& exposure, std::string_view code) {
  const auto items = listItems(code);
  if (!items) {
    exposure.unknownPorts = true;
    return;
  }
  for (const auto item : *items) {
    const auto range = portRange(item);
    if (range)
      exposure.addRange(*range);
    else if (unquoted(item) == "*")
      exposure.allPorts = true;
    else
      exposure.unknownPorts = true;
  }
}

/// The attribute's value in lower case, through a variable or local; empty
/// when absent.
std::string setting(const TerraformFile& tf, const HclBlock& block, std::string_view name) {
  const auto* attribute = block.attribute(name);
  return attribute ? normalized(tf.value(block, *attribute).code) : std::string{};
}

std::optional<PortRange> portSetting(const TerraformFile& tf, const HclBlock& block, std::string_view name) {
  const auto* attribute = block.attribute(name);
  if (!attribute) return std::nullopt;
  return portRange(tf.value(block, *attribute).code);
}

bool isIcmp(std::string_view protocol) { return isOneOf(protocol, {"icmp", "icmpv6", "ipv6-icmp", "1", "58"}); }

Exposure fromToPorts(const TerraformFile& tf, const HclBlock& rule, std::string_view fromName,
                     std::string_view toName, bool absentMeansAll) {
  Exposure exposure;
  const auto from = portSetting(tf, rule, fromName);
  const auto to = portSetting(tf, rule, toName);
  if (from && to)
    exposure.addRange({from->from, to->to});
  else if (absentMeansAll && !rule.attribute(fromName) && !rule.attribute(toName))
    exposure.allPorts = true;
  else
    exposure.unknownPorts = true;
  return exposure;
}

// ---- Each cloud's rules.

Exposure awsExposure(const TerraformFile& tf, const HclBlock& rule) {
  auto protocol = setting(tf, rule, "protocol");
  if (protocol.empty()) protocol = setting(tf, rule, "ip_protocol");
  // Protocol -1 opens every port, whatever the ports say.
  if (protocol == "-1" || protocol == "all") return Exposure::everyPort();
  if (isIcmp(protocol)) return Exposure::portlessTraffic("ICMP");
  return fromToPorts(tf, rule, "from_port", "to_port", false);
}

std::optional<Exposure> googleExposure(const TerraformFile& tf, const HclBlock& firewall) {
  if (const auto direction = setting(tf, firewall, "direction"); !direction.empty() && direction != "ingress")
    return std::nullopt;
  if (setting(tf, firewall, "disabled") == "true") return std::nullopt;
  const auto allows = tf.children(firewall, "allow");
  if (allows.empty()) return std::nullopt;
  Exposure exposure;
  for (const auto* allow : allows) {
    const auto protocol = setting(tf, *allow, "protocol");
    const auto* ports = allow->attribute("ports");
    Exposure part;
    if (protocol == "all") {
      part.allPorts = true;
    } else if (!isOneOf(protocol, {"tcp", "udp", "sctp", "6", "17", "132"})) {
      part.portless = protocol == "icmp" ? "ICMP" : protocol;
    } else if (!ports || trimmed(ports->value) == "null") {
      part.allPorts = true;  // no ports: every port of the protocol
    } else {
      addPortList(part, tf.value(*allow, *ports).code);
    }
    exposure.add(part);
  }
  return exposure;
}

std::optional<Exposure> azureExposure(const TerraformFile& tf, const HclBlock& rule) {
  if (const auto direction = setting(tf, rule, "direction"); !direction.empty() && direction != "inbound")
    return std::nullopt;
  if (setting(tf, rule, "access") != "allow") return std::nullopt;
  const auto protocol = setting(tf, rule, "protocol");
  if (isOneOf(protocol, {"icmp", "esp", "ah"})) return Exposure::portlessTraffic(protocol == "icmp" ? "ICMP" : protocol);
  Exposure exposure;
  bool written = false;
  for (std::string_view name : {"destination_port_range", "destination_port_ranges"}) {
    const auto* ports = rule.attribute(name);
    if (!ports || trimmed(ports->value) == "null") continue;
    written = true;
    addPortList(exposure, tf.value(rule, *ports).code);
  }
  if (!written) exposure.unknownPorts = true;
  return exposure;
}

Exposure digitalOceanExposure(const TerraformFile& tf, const HclBlock& rule) {
  const auto protocol = setting(tf, rule, "protocol");
  if (isIcmp(protocol)) return Exposure::portlessTraffic("ICMP");
  const auto ports = setting(tf, rule, "port_range");
  if (ports == "all") return Exposure::everyPort();
  Exposure exposure;
  if (const auto range = portRange(ports))
    exposure.addRange(*range);
  else
    exposure.unknownPorts = true;
  return exposure;
}

std::optional<Exposure> openStackExposure(const TerraformFile& tf, const HclBlock& rule) {
  if (setting(tf, rule, "direction") != "ingress") return std::nullopt;
  const auto protocol = setting(tf, rule, "protocol");
  // No protocol means every protocol; no port range means every port.
  if (protocol.empty() || protocol == "any") return Exposure::everyPort();
  if (isIcmp(protocol)) return Exposure::portlessTraffic("ICMP");
  return fromToPorts(tf, rule, "port_range_min", "port_range_max", true);
}

Exposure openStackComputeExposure(const TerraformFile& tf, const HclBlock& rule) {
  const auto protocol = setting(tf, rule, "ip_protocol");
  if (isIcmp(protocol)) return Exposure::portlessTraffic("ICMP");
  return fromToPorts(tf, rule, "from_port", "to_port", false);
}

/// A nested `type { }` block of `resource`, or an object of its `type = [{ }]` list.
bool isNestedIn(const TerraformFile& tf, const HclBlock& block, std::string_view type, std::string_view resource) {
  if (block.parent < 0 || !tf.block(block.parent).isResource(resource)) return false;
  if (!block.isObject) return block.type == type;
  return block.type.empty() && tf.doc.lines[static_cast<std::size_t>(block.firstLine - 1)].key == type;
}

std::optional<IngressRule> ingressRuleOf(const TerraformFile& tf, const HclBlock& block) {
  if (block.isResource("aws_security_group_rule")) {
    if (setting(tf, block, "type") != "ingress") return std::nullopt;
    return IngressRule{&block, kAwsSources, false, awsExposure(tf, block), kAws};
  }
  if (block.isResource("aws_vpc_security_group_ingress_rule") || isNestedIn(tf, block, "ingress", "aws_security_group"))
    return IngressRule{&block, kAwsSources, false, awsExposure(tf, block), kAws};
  if (block.isResource("google_compute_firewall")) {
    auto exposure = googleExposure(tf, block);
    if (!exposure) return std::nullopt;
    return IngressRule{&block, kGoogleSources, false, std::move(*exposure), kGoogle};
  }
  if (block.isResource("azurerm_network_security_rule") ||
      isNestedIn(tf, block, "security_rule", "azurerm_network_security_group")) {
    auto exposure = azureExposure(tf, block);
    if (!exposure) return std::nullopt;
    return IngressRule{&block, kAzureSources, true, std::move(*exposure), kAzure};
  }
  if (isNestedIn(tf, block, "inbound_rule", "digitalocean_firewall"))
    return IngressRule{&block, kDigitalOceanSources, false, digitalOceanExposure(tf, block), kDigitalOcean};
  if (block.isResource("openstack_networking_secgroup_rule_v2")) {
    auto exposure = openStackExposure(tf, block);
    if (!exposure) return std::nullopt;
    return IngressRule{&block, kOpenStackSources, false, std::move(*exposure), kOpenStack};
  }
  if (isNestedIn(tf, block, "rule", "openstack_compute_secgroup_v2"))
    return IngressRule{&block, kOpenStackComputeSources, false, openStackComputeExposure(tf, block), kOpenStack};
  return std::nullopt;
}

// ---- Judging and reporting.

struct Judgement {
  bool admin = false;
  Severity severity = Severity::Medium;
  std::string title;
  std::string what;
};

std::string describeRanges(const std::vector<PortRange>& ranges) {
  std::string out;
  for (const auto& range : ranges) {
    if (!out.empty()) out += ", ";
    out += range.from == range.to ? std::to_string(range.from)
                                  : std::to_string(range.from) + " to " + std::to_string(range.to);
  }
  return out;
}

Judgement judge(const Exposure& exposure) {
  const auto covers = [&](long port) {
    return std::any_of(exposure.ranges.begin(), exposure.ranges.end(),
                       [&](const PortRange& range) { return range.from <= port && port <= range.to; });
  };
  if (exposure.allPorts)
    return {true, Severity::High, "All ports open to the whole internet",
            "on every port, so every service on the machines behind this rule can be reached and attacked"};
  if (covers(22))
    return {true, Severity::High, "SSH open to the whole internet",
            "on the SSH port, which bots scan and try passwords and keys on within minutes of it going up"};
  if (covers(3389))
    return {true, Severity::High, "RDP open to the whole internet",
            "on the RDP port, a favourite target of password guessing and remote-desktop exploits"};
  if (exposure.unknownPorts || (exposure.ranges.empty() && exposure.portless.empty()))
    return {false, Severity::Medium, "Ingress open to the whole internet",
            "on the ports of this rule, so whatever listens there can be reached from anywhere"};
  if (!exposure.ranges.empty()) {
    const bool single = exposure.ranges.size() == 1 && exposure.ranges[0].from == exposure.ranges[0].to;
    const auto numbers = describeRanges(exposure.ranges);
    return {false, Severity::Medium, std::string(single ? "Port " : "Ports ") + numbers + " open to the whole internet",
            std::string(single ? "on port " : "on ports ") + numbers +
                ", so whatever listens there can be reached from anywhere"};
  }
  return {false, Severity::Low, exposure.portless + " open to the whole internet",
          "for " + exposure.portless + " traffic, which lets anyone probe the machines behind it but reaches no service"};
}

constexpr std::array<std::string_view, 3> kWorldRanges = {"0.0.0.0/0", "::/0",
                                                            "0000:0000:0000:0000:0000:0000:0000:0000/0"};

bool isWorld(std::string_view literal, bool serviceTags) {
  if (std::find(kWorldRanges.begin(), kWorldRanges.end(), literal) != kWorldRanges.end()) return true;
  return serviceTags && isOneOf(lowerAscii(literal), {"*", "internet", "any"});
}

/// The string literals of `code` (positions of their opening quotes) that
/// stand for every address.
std::vector<std::size_t> worldLiterals(std::string_view code, bool serviceTags) {
  std::vector<std::size_t> out;
  for (auto open = code.find('"'); open != std::string_view::npos;) {
    const auto close = code.find('"', open + 1);
    if (close == std::string_view::npos) break;
    if (isWorld(code.substr(open + 1, close - open - 1), serviceTags)) out.push_back(open);
    open = code.find('"', close + 1);
  }
  return out;
}

/// The line with every world literal replaced by a private range.
std::string narrowed(std::string_view line, const std::vector<std::size_t>& literals) {
  std::string out(line);
  for (auto it = literals.rbegin(); it != literals.rend(); ++it) {
    const auto close = out.find('"', *it + 1);
    const auto literal = std::string_view(out).substr(*it + 1, close - *it - 1);
    const auto replacement = literal.find(':') != std::string_view::npos ? "\"fd00::/8\"" : "\"10.0.0.0/8\"";
    out = replaceValue(out, *it, std::string_view(out).substr(*it, close - *it + 1), replacement);
  }
  return out;
}

void reportSources(const TerraformFile& tf, const IngressRule& rule) {
  const int index = tf.indexOf(*rule.sources);
  const auto judgement = judge(rule.exposure);
  std::vector<int> reported;
  const auto report = [&](int sourceLine, const std::string& origin) -> review::Finding* {
    const auto line = tf.reportLine(*rule.sources, sourceLine);
    if (!line || std::find(reported.begin(), reported.end(), *line) != reported.end()) return nullptr;
    reported.push_back(*line);
    auto finding = tf.finding(judgement.admin ? rule.rows.admin : rule.rows.other, *line);
    finding.severity = judgement.severity;
    finding.title = judgement.title;
    finding.explanation = "This ingress rule accepts connections from any address on the internet " + judgement.what + ".";
    if (!origin.empty()) finding.explanation += " The addresses come from " + origin + ".";
    tf.findings.push_back(std::move(finding));
    return &tf.findings.back();
  };
  for (int number = rule.sources->firstLine; number <= rule.sources->lastLine; ++number) {
    const auto& info = tf.doc.lines[static_cast<std::size_t>(number - 1)];
    if (info.block != index || info.inHeredoc ||
        std::find(rule.sourceKeys.begin(), rule.sourceKeys.end(), info.key) == rule.sourceKeys.end())
      continue;
    const auto line = withoutCr(tf.file.line(number));
    // The line up to its comment, untrimmed so that positions carry over.
    const auto trimmedCode = lineCode(line);
    const auto code = line.substr(0, static_cast<std::size_t>(trimmedCode.data() - line.data()) + trimmedCode.size());
    if (const auto literals = worldLiterals(code, rule.serviceTags); !literals.empty()) {
      auto* finding = report(number, {});
      if (!finding || finding->line != number) continue;
      tf.file.attachFix(*finding, number, 1, {narrowed(line, literals)}, "hcl");
      finding->recommendation +=
          " Below, `10.0.0.0/8` stands for your private network: put the right range in.";
      continue;
    }
    for (const auto* definition : tf.referencedIn(code))
      if (!worldLiterals(definition->value, rule.serviceTags).empty()) {
        report(number, describeOrigin(*definition));
        break;
      }
  }
}

}  // namespace

void checkOpenIngress(const TerraformFile& tf) {
  for (const auto& block : tf.doc.blocks)
    if (const auto rule = ingressRuleOf(tf, block)) reportSources(tf, *rule);
}

}  // namespace kestrelwood::rules::terraform
