// The Terraform rules: each with fixtures that fire and ones that must not,
// their fixes applied to the file, and the template and file-kind gating.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

struct TerraformCase {
  std::string name;
  std::string marked;  // '+' added, ' ' unchanged
  std::vector<Found> expected;
};

const std::vector<TerraformCase> kCases = {
    {"ingress blocks: SSH high, other ports medium, egress and private ranges fine",
     "+resource \"aws_security_group\" \"web\" {\n"
     "+  name = \"web\"\n"
     "+  ingress {\n"
     "+    from_port   = 22\n"
     "+    to_port     = 22\n"
     "+    protocol    = \"tcp\"\n"
     "+    cidr_blocks = [\"0.0.0.0/0\"]\n"
     "+  }\n"
     "+  ingress {\n"
     "+    from_port        = 443\n"
     "+    to_port          = 443\n"
     "+    protocol         = \"tcp\"\n"
     "+    ipv6_cidr_blocks = [\n"
     "+      \"::/0\",\n"
     "+    ]\n"
     "+  }\n"
     "+  ingress {\n"
     "+    from_port   = 5432\n"
     "+    to_port     = 5432\n"
     "+    protocol    = \"tcp\"\n"
     "+    cidr_blocks = [\"10.0.0.0/16\"]\n"
     "+    description = \"not from 0.0.0.0/0\"\n"
     "+  }\n"
     "+  egress {\n"
     "+    from_port   = 0\n"
     "+    to_port     = 0\n"
     "+    protocol    = \"-1\"\n"
     "+    cidr_blocks = [\"0.0.0.0/0\"]\n"
     "+  }\n"
     "+}\n",
     {{"open-ingress-admin", 7, Severity::High}, {"open-ingress", 14, Severity::Medium}}},
    {"a rule resource whose ports changed is reported on the change",
     " resource \"aws_security_group_rule\" \"rdp\" {\n"
     "   type        = \"ingress\"\n"
     "+  from_port   = 3389\n"
     "+  to_port     = 3389\n"
     "   protocol    = \"tcp\"\n"
     "   cidr_blocks = [\"0.0.0.0/0\"]\n"
     " }\n"
     " resource \"aws_security_group_rule\" \"old\" {\n"
     "   type        = \"ingress\"\n"
     "   from_port   = 22\n"
     "   to_port     = 22\n"
     "   protocol    = \"tcp\"\n"
     "   cidr_blocks = [\"0.0.0.0/0\"]\n"
     " }\n",
     {{"open-ingress-admin", 3, Severity::High}}},
    {"all ports and protocols open",
     "+resource \"aws_vpc_security_group_ingress_rule\" \"any\" {\n"
     "+  security_group_id = aws_security_group.web.id\n"
     "+  ip_protocol       = \"-1\"\n"
     "+  cidr_ipv4         = \"0.0.0.0/0\"\n"
     "+}\n",
     {{"open-ingress-admin", 4, Severity::High}}},
    {"braces in strings, comments and heredocs do not shift the blocks",
     "+resource \"aws_security_group\" \"odd\" {\n"
     "+  name = \"odd {\" # }\n"
     "+  /* { */\n"
     "+  tags = { Note = \"}\" }\n"
     "+  user_data = <<-EOT\n"
     "+    {{{ ingress {\n"
     "+  EOT\n"
     "+  ingress {\n"
     "+    from_port   = 8080\n"
     "+    to_port     = 8081\n"
     "+    protocol    = \"tcp\"\n"
     "+    cidr_blocks = [\"0.0.0.0/0\", \"10.0.0.0/8\"] // }\n"
     "+  }\n"
     "+}\n",
     {{"open-ingress", 12, Severity::Medium}}},
    {"public bucket ACL and a bucket without a public access block",
     "+resource \"aws_s3_bucket\" \"logs\" {\n"
     "+  bucket = \"acme-logs\"\n"
     "+  acl    = \"public-read\"\n"
     "+}\n",
     {{"aws-s3-no-public-access-block", 1, Severity::Low}, {"aws-s3-public-acl", 3, Severity::High}}},
    {"a public access block that covers the bucket, with one setting off",
     "+resource \"aws_s3_bucket\" \"data\" {\n"
     "+  bucket = \"acme-data\"\n"
     "+}\n"
     "+resource \"aws_s3_bucket_acl\" \"data\" {\n"
     "+  bucket = aws_s3_bucket.data.id\n"
     "+  acl    = \"private\"\n"
     "+}\n"
     "+resource \"aws_s3_bucket_public_access_block\" \"data\" {\n"
     "+  bucket                  = aws_s3_bucket.data.id\n"
     "+  block_public_acls       = true\n"
     "+  block_public_policy     = false\n"
     "+  ignore_public_acls      = true\n"
     "+  restrict_public_buckets = true\n"
     "+}\n",
     {{"aws-s3-block-public-policy", 11, Severity::Medium}}},
    {"unencrypted and public databases; aurora instances take the cluster's setting",
     "+resource \"aws_db_instance\" \"main\" {\n"
     "+  engine              = \"postgres\"\n"
     "+  instance_class      = \"db.t3.micro\"\n"
     "+  publicly_accessible = true\n"
     "+}\n"
     "+resource \"aws_rds_cluster\" \"aurora\" {\n"
     "+  engine            = \"aurora-postgresql\"\n"
     "+  storage_encrypted = false\n"
     "+}\n"
     "+resource \"aws_db_instance\" \"member\" {\n"
     "+  engine = \"aurora-postgresql\"\n"
     "+}\n"
     "+resource \"aws_db_instance\" \"safe\" {\n"
     "+  engine            = \"mysql\"\n"
     "+  storage_encrypted = true\n"
     "+}\n",
     {{"aws-rds-not-encrypted", 1, Severity::Medium},
      {"aws-rds-public", 4, Severity::High},
      {"aws-rds-not-encrypted", 8, Severity::Medium}}},
    {"unencrypted volumes, standalone and on an instance",
     "+resource \"aws_ebs_volume\" \"data\" {\n"
     "+  availability_zone = \"eu-west-1a\"\n"
     "+  size              = 40\n"
     "+}\n"
     "+resource \"aws_ebs_volume\" \"plain\" {\n"
     "+  size      = 10\n"
     "+  encrypted = false\n"
     "+}\n"
     "+resource \"aws_instance\" \"app\" {\n"
     "+  ami = \"ami-123\"\n"
     "+  root_block_device {\n"
     "+    encrypted = false\n"
     "+  }\n"
     "+}\n",
     {{"aws-ebs-not-encrypted", 1, Severity::Medium},
      {"aws-ebs-not-encrypted", 7, Severity::Medium},
      {"aws-instance-imdsv1", 9, Severity::Medium},
      {"aws-instance-volume-not-encrypted", 12, Severity::Medium}}},
    {"wildcards in policies: jsonencode, policy documents and heredocs",
     "+resource \"aws_iam_policy\" \"admin\" {\n"
     "+  policy = jsonencode({\n"
     "+    Statement = [{\n"
     "+      Effect   = \"Allow\"\n"
     "+      Action   = \"*\"\n"
     "+      Resource = \"*\"\n"
     "+    }]\n"
     "+  })\n"
     "+}\n"
     "+data \"aws_iam_policy_document\" \"s3\" {\n"
     "+  statement {\n"
     "+    actions   = [\"s3:*\"]\n"
     "+    resources = [\n"
     "+      \"*\",\n"
     "+    ]\n"
     "+  }\n"
     "+}\n"
     "+resource \"aws_iam_role_policy\" \"inline\" {\n"
     "+  policy = <<EOF\n"
     "+{\n"
     "+  \"Statement\": [{\"Effect\": \"Allow\", \"Action\": [\"ec2:Describe*\"], \"Resource\": \"*\"}]\n"
     "+}\n"
     "+EOF\n"
     "+}\n",
     {{"iam-wildcard-action", 5, Severity::High},
      {"iam-wildcard-resource", 6, Severity::Medium},
      {"iam-wildcard-service-action", 12, Severity::Medium},
      {"iam-wildcard-resource", 14, Severity::Medium},
      {"iam-wildcard-resource", 21, Severity::Medium}}},
    {"credentials in a provider block (the secret rules see them too)",
     "+provider \"aws\" {\n"
     "+  region     = \"eu-west-1\"\n"
     "+  access_key = \"AKIAIOUHFB3XAFEPWZWD\"\n"
     "+  secret_key = \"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\"\n"
     "+}\n"
     "+provider \"aws\" {\n"
     "+  alias      = \"env\"\n"
     "+  access_key = var.access_key\n"
     "+}\n",
     {{"provider-credentials", 3, Severity::High},
      {"secret-aws-access-key", 3, Severity::High},
      {"provider-credentials", 4, Severity::High},
      {"secret-generic", 4, Severity::Medium}}},
    {"module sources: unpinned repository and registry modules",
     "+module \"vpc\" {\n"
     "+  source = \"git::https://example.com/network.git\"\n"
     "+}\n"
     "+module \"pinned\" {\n"
     "+  source = \"git::https://example.com/network.git?ref=v1.2.0\"\n"
     "+}\n"
     "+module \"consul\" {\n"
     "+  source = \"hashicorp/consul/aws\"\n"
     "+}\n"
     "+module \"consul_pinned\" {\n"
     "+  source  = \"hashicorp/consul/aws\"\n"
     "+  version = \"0.1.0\"\n"
     "+}\n"
     "+module \"local\" {\n"
     "+  source = \"./modules/local\"\n"
     "+}\n"
     "+module \"branch\" {\n"
     "+  source = \"git://example.com/network.git?ref=main\"\n"
     "+}\n",
     {{"module-source-unpinned", 2, Severity::Medium},
      {"module-version-unpinned", 8, Severity::Low},
      {"module-source-unpinned", 18, Severity::Medium}}},
    {"provider requirements without a version",
     "+terraform {\n"
     "+  required_providers {\n"
     "+    aws = {\n"
     "+      source = \"hashicorp/aws\"\n"
     "+    }\n"
     "+    random = {\n"
     "+      source  = \"hashicorp/random\"\n"
     "+      version = \"~> 3.5\"\n"
     "+    }\n"
     "+    null = { source = \"hashicorp/null\", version = \"3.2.1\" }\n"
     "+    tls = { source = \"hashicorp/tls\" }\n"
     "+    http = \"~> 3.0\"\n"
     "+  }\n"
     "+}\n",
     {{"provider-version-unconstrained", 3, Severity::Low}, {"provider-version-unconstrained", 11, Severity::Low}}},
    {"unchanged problems are not reported",
     " resource \"aws_s3_bucket\" \"old\" {\n"
     "   acl = \"public-read-write\"\n"
     " }\n"
     "+# a comment\n",
     {}},
};

TEST(TerraformRules, FixturesFireExactlyAsExpected) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto findings = reviewFile(changedFile("main.tf", c.marked), kTerraform);
    EXPECT_EQ(summarize(findings), c.expected);
    for (const auto& finding : findings) expectDrawsWell(finding);
  }
}

/// The text of the file after applying the fix of the finding of `rule` on `line`.
std::string fixed(const repository::FileChange& file, const std::string& rule, int line) {
  for (const auto& finding : reviewFile(file, kTerraform))
    if (finding.ruleId == rule && finding.line == line) {
      EXPECT_TRUE(finding.fix.has_value()) << rule;
      if (!finding.fix) return {};
      EXPECT_EQ(finding.suggestedLines, finding.fix->replacementLines);
      return applyFix(file.newText, *finding.fix);
    }
  ADD_FAILURE() << "no " << rule << " on " << line;
  return {};
}

TEST(TerraformRules, FixesChangeOnlyTheOffendingValue) {
  const auto sg = addedFile("sg.tf",
                            "resource \"aws_security_group\" \"web\" {\n"
                            "  ingress {\n"
                            "    from_port        = 22\n"
                            "    to_port          = 22\n"
                            "    protocol         = \"tcp\"\n"
                            "    cidr_blocks      = [\"0.0.0.0/0\", \"192.168.0.0/16\"] # office\n"
                            "    ipv6_cidr_blocks = [\"::/0\"]\n"
                            "  }\n"
                            "}\n");
  const auto fixedSg = fixed(sg, "open-ingress-admin", 6);
  EXPECT_NE(fixedSg.find("    cidr_blocks      = [\"10.0.0.0/8\", \"192.168.0.0/16\"] # office\n"), std::string::npos);
  EXPECT_NE(fixed(sg, "open-ingress-admin", 7).find("    ipv6_cidr_blocks = [\"fd00::/8\"]\n"), std::string::npos);

  const auto values = addedFile("db.tf",
                                "resource \"aws_s3_bucket_acl\" \"b\" {\n"
                                "  acl = \"public-read-write\" # shared\n"
                                "}\n"
                                "resource \"aws_rds_cluster\" \"c\" {\n"
                                "\tstorage_encrypted = \"false\"\n"
                                "}\n");
  EXPECT_EQ(fixed(values, "aws-s3-public-acl", 2),
            "resource \"aws_s3_bucket_acl\" \"b\" {\n"
            "  acl = \"private\" # shared\n"
            "}\n"
            "resource \"aws_rds_cluster\" \"c\" {\n"
            "\tstorage_encrypted = \"false\"\n"
            "}\n");
  EXPECT_NE(fixed(values, "aws-rds-not-encrypted", 5).find("\tstorage_encrypted = \"true\"\n"), std::string::npos);
}

TEST(TerraformRules, FixesAddWhatANewResourceLacks) {
  const auto db = addedFile("db.tf",
                            "resource \"aws_db_instance\" \"main\" {\n"
                            "    engine = \"postgres\"\n"
                            "}\n");
  EXPECT_EQ(fixed(db, "aws-rds-not-encrypted", 1),
            "resource \"aws_db_instance\" \"main\" {\n"
            "    storage_encrypted = true\n"
            "    engine = \"postgres\"\n"
            "}\n");

  const auto bucket = addedFile("s3.tf",
                                "resource \"aws_s3_bucket\" \"logs\" {\n"
                                "  bucket = \"acme-logs\"\n"
                                "}\n"
                                "output \"x\" { value = 1 }\n");
  EXPECT_EQ(fixed(bucket, "aws-s3-no-public-access-block", 1),
            "resource \"aws_s3_bucket_public_access_block\" \"logs\" {\n"
            "  bucket                  = aws_s3_bucket.logs.id\n"
            "  block_public_acls       = true\n"
            "  block_public_policy     = true\n"
            "  ignore_public_acls      = true\n"
            "  restrict_public_buckets = true\n"
            "}\n"
            "\n"
            "resource \"aws_s3_bucket\" \"logs\" {\n"
            "  bucket = \"acme-logs\"\n"
            "}\n"
            "output \"x\" { value = 1 }\n");
}

TEST(TerraformRules, FixesOfACrlfFileKeepItsLineEndings) {
  const auto file = addedFile("acl.tf", "resource \"aws_s3_bucket\" \"b\" {\r\n  acl = \"public-read\"\r\n}\r\n");
  const auto findings = reviewFile(file, kTerraform);
  const auto acl = std::find_if(findings.begin(), findings.end(), [](const auto& f) { return f.ruleId == "aws-s3-public-acl"; });
  ASSERT_NE(acl, findings.end());
  ASSERT_TRUE(acl->fix);
  EXPECT_EQ(acl->fix->originalLines, std::vector<std::string>{"  acl = \"public-read\""});
  EXPECT_EQ(acl->fix->replacementLines, std::vector<std::string>{"  acl = \"private\""});
  EXPECT_EQ(applyFix(file.newText, *acl->fix), "resource \"aws_s3_bucket\" \"b\" {\r\n  acl = \"private\"\r\n}\r\n");
}

TEST(TerraformRules, APublicAccessBlockInAnotherFileCoversTheBucket) {
  auto changes = changeOf({addedFile("a_bucket.tf", "resource \"aws_s3_bucket\" \"logs\" {\n  bucket = \"x\"\n}\n"),
                           changedFile("z_blocks.tf",
                                       " resource \"aws_s3_bucket_public_access_block\" \"logs\" {\n"
                                       "   bucket = aws_s3_bucket.logs.id\n"
                                       " }\n")});
  EXPECT_TRUE(rules::reviewOffline(changes, kTerraform).findings.empty());

  changes.files[1] = changedFile("z_blocks.tf",
                                 " resource \"aws_s3_bucket_public_access_block\" \"other\" {\n"
                                 "   bucket = aws_s3_bucket.other.id\n"
                                 " }\n");
  EXPECT_EQ(summarize(rules::reviewOffline(changes, kTerraform).findings),
            (std::vector<Found>{{"aws-s3-no-public-access-block", 1, Severity::Low}}));
}

// The folders are read apart (and in parallel), but a public access block
// covers its bucket from any folder, and the findings keep the files' order.
TEST(TerraformRules, FoldersAreReviewedApartButPublicAccessBlocksCoverAcrossThem) {
  std::vector<repository::FileChange> files;
  std::vector<Found> expected;
  for (int i = 0; i < 40; ++i) {
    const auto name = "b" + std::to_string(100 + i);
    files.push_back(addedFile("env/" + name + "/main.tf",
                              "resource \"aws_s3_bucket\" \"" + name + "\" {\n  bucket = \"x\"\n}\n"));
    if (i % 2 == 0) expected.push_back({"aws-s3-no-public-access-block", 1, Severity::Low});
  }
  std::string blocks;
  for (int i = 1; i < 40; i += 2) {
    const auto name = "b" + std::to_string(100 + i);
    blocks += "resource \"aws_s3_bucket_public_access_block\" \"" + name + "\" {\n  bucket = aws_s3_bucket." + name +
              ".id\n"
              "  block_public_acls       = true\n  block_public_policy     = true\n"
              "  ignore_public_acls      = true\n  restrict_public_buckets = true\n}\n";
  }
  files.push_back(addedFile("shared/blocks.tf", blocks));
  const auto findings = rules::reviewOffline(changeOf(std::move(files)), kTerraform).findings;
  EXPECT_EQ(summarize(findings), expected);
  for (std::size_t i = 0; i < findings.size(); ++i)
    EXPECT_EQ(findings[i].file, "env/b" + std::to_string(100 + 2 * i) + "/main.tf");
}

TEST(TerraformRules, RunOnlyOnHclFilesOfTheTerraformTemplate) {
  const std::string bucket = "resource \"aws_s3_bucket\" \"b\" {\n  acl = \"public-read\"\n}\n";
  EXPECT_TRUE(reviewFile(addedFile("main.tf", bucket), kGeneric).empty());
  EXPECT_TRUE(reviewFile(addedFile("main.tf", bucket), kAnsible).empty());
  EXPECT_FALSE(reviewFile(addedFile("main.tf", bucket), kBoth).empty());
  EXPECT_FALSE(reviewFile(addedFile("prod.tfvars", "x = 1 # TODO\n"), kTerraform).empty());
  EXPECT_TRUE(reviewFile(addedFile("notes.txt", bucket), kTerraform).empty());

  const auto json = rules::reviewOffline(changeOf({addedFile("main.tf.json", R"({"resource": {}})")}), kTerraform);
  EXPECT_TRUE(json.findings.empty());
  EXPECT_EQ(json.notes, std::vector<std::string>{
                            "The Terraform rules read HCL only, so main.tf.json got the general checks alone."});
}

// ---- The established scanners' own samples.

/// A sample published by a scanner, reviewed as a new file; only findings
/// of the rules listed in `rules` are compared (a sample written for one
/// check often trips another, such as an instance without IMDSv2).
struct ScannerSample {
  std::string source;  // repository and path it comes from
  std::string text;
  std::vector<Found> expected;
  std::vector<std::string> rules = {};  // empty: every rule
};

std::vector<Found> findingsOf(const std::vector<review::Finding>& findings, const std::vector<std::string>& rules) {
  std::vector<Found> out;
  for (const auto& found : summarize(findings))
    if (rules.empty() || std::find(rules.begin(), rules.end(), found.rule) != rules.end()) out.push_back(found);
  return out;
}

const std::vector<std::string> kIngressRules = {
    "open-ingress-admin",      "open-ingress",      "gcp-open-ingress-admin",          "gcp-open-ingress",
    "azure-open-ingress-admin", "azure-open-ingress", "digitalocean-open-ingress-admin", "digitalocean-open-ingress",
    "openstack-open-ingress-admin", "openstack-open-ingress"};

// Excerpts of aquasecurity/trivy-checks (checks/cloud/<provider>/<service>/<check>.yaml, terraform good/bad
// examples, at 80e53822) and bridgecrewio/checkov (tests/terraform/checks/resource/<provider>/example_*/main.tf,
// at 03d5fdad8d), both Apache-2.0.
const std::vector<ScannerSample> kIngressSamples = {
    {"trivy-checks aws/ec2/no_public_ingress_sgr.yaml bad",
     "resource \"aws_security_group_rule\" \"bad_example\" {\n"
     "  type        = \"ingress\"\n"
     "  from_port   = 22\n"
     "  to_port     = 22\n"
     "  protocol    = \"tcp\"\n"
     "  cidr_blocks = [\"0.0.0.0/0\"]\n"
     "}\n",
     {{"open-ingress-admin", 6, Severity::High}}},
    {"trivy-checks aws/ec2/no_public_ingress_sgr.yaml good",
     "resource \"aws_security_group_rule\" \"good_example\" {\n"
     "  type        = \"ingress\"\n"
     "  cidr_blocks = [\"10.0.0.0/16\"]\n"
     "}\n"
     "resource \"aws_security_group_rule\" \"example\" {\n"
     "  type              = \"ingress\"\n"
     "  security_group_id = \"sg-123456\"\n"
     "  from_port         = 22\n"
     "  to_port           = 22\n"
     "  protocol          = \"tcp\"\n"
     "  cidr_blocks = [\n"
     "    \"1.2.3.4/32\",\n"
     "    \"4.5.6.7/32\",\n"
     "  ]\n"
     "}\n",
     {}},
    {"checkov aws/example_SecurityGroupUnrestrictedIngress22 (rules written as a list of objects)",
     "resource \"aws_security_group\" \"fail4\" {\n"
     "  description = \"SG with inline rules\"\n"
     "  ingress = [\n"
     "    {\n"
     "      cidr_blocks      = [\"0.0.0.0/0\"]\n"
     "      description      = \"Wide Open\"\n"
     "      from_port        = 0\n"
     "      ipv6_cidr_blocks = []\n"
     "      protocol         = \"-1\"\n"
     "      to_port          = 65535\n"
     "    }\n"
     "  ]\n"
     "  egress = [{ cidr_blocks = [\"0.0.0.0/0\"], from_port = 0, to_port = 0, protocol = \"-1\" }]\n"
     "}\n",
     {{"open-ingress-admin", 5, Severity::High}}},
    {"trivy-checks google/compute/no_public_ingress.yaml bad (ICMP only: low)",
     "resource \"google_compute_firewall\" \"bad_example\" {\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "  allow {\n"
     "    protocol = \"icmp\"\n"
     "  }\n"
     "}\n",
     {{"gcp-open-ingress", 2, Severity::Low}}},
    {"trivy-checks google/compute/no_public_ingress.yaml good",
     "resource \"google_compute_firewall\" \"good_example\" {\n"
     "  source_ranges = [\"1.2.3.4/32\"]\n"
     "  allow {\n"
     "    protocol = \"icmp\"\n"
     "  }\n"
     "}\n"
     "resource \"google_compute_firewall\" \"allow-vms-to-some-machine\" {\n"
     "  name      = \"allow-vms-to-some-machine\"\n"
     "  network   = local.network\n"
     "  priority  = 1300\n"
     "  direction = \"INGRESS\"\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"8081\"]\n"
     "  }\n"
     "  source_tags = [\"vms\"]\n"
     "  target_tags = [\"some-machine\"]\n"
     "}\n",
     {}},
    {"trivy-checks google/compute/restrict_ssh_access.yaml bad",
     "resource \"google_compute_firewall\" \"bad_example\" {\n"
     "  name    = \"allow-ssh-from-anywhere\"\n"
     "  network = \"default\"\n"
     "\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"22\"]\n"
     "  }\n"
     "\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "  target_tags   = [\"ssh-allowed\"]\n"
     "}\n",
     {{"gcp-open-ingress-admin", 10, Severity::High}}},
    {"trivy-checks google/compute/no_open_rdp_access.yaml bad, and an egress rule",
     "resource \"google_compute_firewall\" \"bad_example_unrestricted_port_range\" {\n"
     "  name          = \"allow-all-to-range\"\n"
     "  network       = google_compute_network.my_vpc.name\n"
     "  direction     = \"INGRESS\"\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"3300-3400\"]\n"
     "  }\n"
     "}\n"
     "resource \"google_compute_firewall\" \"egress\" {\n"
     "  direction          = \"EGRESS\"\n"
     "  destination_ranges = [\"0.0.0.0/0\"]\n"
     "  source_ranges      = [\"0.0.0.0/0\"]\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "  }\n"
     "}\n",
     {{"gcp-open-ingress-admin", 5, Severity::High}}},
    {"checkov gcp/example_GoogleComputeFirewallUnrestrictedIngress22",
     "resource \"google_compute_firewall\" \"restricted\" {\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"22\"]\n"
     "  }\n"
     "  source_ranges = [\"172.1.2.3/32\"]\n"
     "}\n"
     "resource \"google_compute_firewall\" \"allow_all\" {\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"0-65535\"]\n"
     "  }\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "}\n"
     "resource \"google_compute_firewall\" \"allow_multiple\" {\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [\"1024-65535\", \"22\"]\n"
     "  }\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "}\n"
     "resource \"google_compute_firewall\" \"allow_web\" {\n"
     "  allow {\n"
     "    protocol = \"tcp\"\n"
     "    ports    = [80, \"8000-8080\"]\n"
     "  }\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "}\n"
     "resource \"google_compute_firewall\" \"allow_unknown\" {\n"
     "  allow = \"var.backends\"\n"
     "  source_ranges = [\"0.0.0.0/0\"]\n"
     "}\n",
     {{"gcp-open-ingress-admin", 13, Severity::High},
      {"gcp-open-ingress-admin", 20, Severity::High},
      {"gcp-open-ingress", 27, Severity::Medium}}},
    {"trivy-checks azure/network/ssh_blocked_from_internet.yaml bad and good",
     "resource \"azurerm_network_security_rule\" \"bad_example\" {\n"
     "  name                       = \"bad_example_security_rule\"\n"
     "  direction                  = \"Inbound\"\n"
     "  access                     = \"Allow\"\n"
     "  protocol                   = \"TCP\"\n"
     "  source_port_range          = \"*\"\n"
     "  destination_port_range     = \"22\"\n"
     "  source_address_prefix      = \"*\"\n"
     "  destination_address_prefix = \"*\"\n"
     "}\n"
     "resource \"azurerm_network_security_rule\" \"good_example\" {\n"
     "  direction                  = \"Inbound\"\n"
     "  access                     = \"Allow\"\n"
     "  protocol                   = \"TCP\"\n"
     "  source_port_range          = \"*\"\n"
     "  destination_port_range     = \"22\"\n"
     "  source_address_prefix      = \"82.102.23.23\" # specific address\n"
     "  destination_address_prefix = \"*\"\n"
     "}\n"
     "resource \"azurerm_network_security_rule\" \"deny\" {\n"
     "  direction              = \"Inbound\"\n"
     "  access                 = \"Deny\"\n"
     "  destination_port_range = \"*\"\n"
     "  source_address_prefix  = \"*\"\n"
     "}\n",
     {{"azure-open-ingress-admin", 8, Severity::High}}},
    {"trivy-checks azure/network/no_public_ingress.yaml bad (no ports written)",
     "resource \"azurerm_network_security_rule\" \"bad_example\" {\n"
     "  direction             = \"Inbound\"\n"
     "  source_address_prefix = \"0.0.0.0/0\"\n"
     "  access                = \"Allow\"\n"
     "}\n",
     {{"azure-open-ingress", 3, Severity::Medium}}},
    {"checkov azure/example_NSGRuleSSHAccessRestricted",
     "resource \"azurerm_network_security_rule\" \"https\" {\n"
     "  access                 = \"Allow\"\n"
     "  direction              = \"Inbound\"\n"
     "  protocol               = \"Tcp\"\n"
     "  destination_port_range = 443\n"
     "  source_address_prefix  = \"Internet\"\n"
     "}\n"
     "resource \"azurerm_network_security_rule\" \"ssh_restricted_prefixes\" {\n"
     "  access                  = \"Allow\"\n"
     "  direction               = \"Inbound\"\n"
     "  protocol                = \"Tcp\"\n"
     "  destination_port_range  = 22\n"
     "  source_address_prefixes = [\n"
     "    \"123.123.123.123/32\",\n"
     "    \"10.0.0.0/16\"\n"
     "  ]\n"
     "}\n"
     "resource \"azurerm_network_security_rule\" \"ranges_prefixes\" {\n"
     "  access                  = \"Allow\"\n"
     "  direction               = \"Inbound\"\n"
     "  protocol                = \"Tcp\"\n"
     "  destination_port_range  = null\n"
     "  source_address_prefix   = null\n"
     "  destination_port_ranges = [\n"
     "    22,\n"
     "    443\n"
     "  ]\n"
     "  source_address_prefixes = [\n"
     "    \"Internet\",\n"
     "    \"10.0.0.0/16\"\n"
     "  ]\n"
     "}\n"
     "resource \"azurerm_network_security_group\" \"ranges\" {\n"
     "  name = \"example\"\n"
     "  security_rule {\n"
     "    access    = \"Allow\"\n"
     "    direction = \"Inbound\"\n"
     "    protocol  = \"Tcp\"\n"
     "    destination_port_ranges = [\n"
     "      \"10-100\",\n"
     "      \"8000-9000\"\n"
     "    ]\n"
     "    source_address_prefix = \"*\"\n"
     "  }\n"
     "  security_rule {\n"
     "    access                 = \"Allow\"\n"
     "    direction              = \"Inbound\"\n"
     "    protocol               = \"Tcp\"\n"
     "    destination_port_range = \"*\"\n"
     "    source_address_prefix  = \"10.0.0.0/16\"\n"
     "  }\n"
     "}\n",
     {{"azure-open-ingress", 6, Severity::Medium},
      {"azure-open-ingress-admin", 29, Severity::High},
      {"azure-open-ingress-admin", 43, Severity::High}}},
    {"trivy-checks digitalocean/compute/no_public_ingress.yaml bad and good",
     "resource \"digitalocean_firewall\" \"bad_example\" {\n"
     "  name = \"only-22-80-and-443\"\n"
     "\n"
     "  droplet_ids = [digitalocean_droplet.web.id]\n"
     "\n"
     "  inbound_rule {\n"
     "    protocol         = \"tcp\"\n"
     "    port_range       = \"22\"\n"
     "    source_addresses = [\"0.0.0.0/0\", \"::/0\"]\n"
     "  }\n"
     "  inbound_rule {\n"
     "    protocol         = \"tcp\"\n"
     "    port_range       = \"22\"\n"
     "    source_addresses = [\"192.168.1.0/24\", \"fc00::/7\"]\n"
     "  }\n"
     "}\n",
     {{"digitalocean-open-ingress-admin", 9, Severity::High}}},
    {"checkov digitalocean/example_FirewallIngressOpen",
     "resource \"digitalocean_firewall\" \"fail\" {\n"
     "  inbound_rule {\n"
     "    protocol         = \"http\"\n"
     "    port_range       = \"80\"\n"
     "    source_addresses = [\"0.0.0.0/0\", \"::/0\"]\n"
     "  }\n"
     "}\n"
     "resource \"digitalocean_firewall\" \"droplet\" {\n"
     "  inbound_rule {\n"
     "    protocol           = \"http\"\n"
     "    port_range         = \"80\"\n"
     "    source_droplet_ids = [\"var.cluster_droplet_ids\"]\n"
     "  }\n"
     "}\n",
     {{"digitalocean-open-ingress", 5, Severity::Medium}}},
    {"trivy-checks openstack/networking/no_public_ingress.yaml bad and good",
     "resource \"openstack_networking_secgroup_rule_v2\" \"rule_1\" {\n"
     "  direction        = \"ingress\"\n"
     "  ethertype        = \"IPv4\"\n"
     "  protocol         = \"tcp\"\n"
     "  port_range_min   = 22\n"
     "  port_range_max   = 22\n"
     "  remote_ip_prefix = \"0.0.0.0/0\"\n"
     "}\n"
     "resource \"openstack_networking_secgroup_rule_v2\" \"rule_2\" {\n"
     "  direction        = \"ingress\"\n"
     "  protocol         = \"tcp\"\n"
     "  port_range_min   = 22\n"
     "  port_range_max   = 22\n"
     "  remote_ip_prefix = \"1.2.3.4/32\"\n"
     "}\n"
     "resource \"openstack_networking_secgroup_rule_v2\" \"https\" {\n"
     "  direction        = \"ingress\"\n"
     "  protocol         = \"tcp\"\n"
     "  port_range_min   = 443\n"
     "  port_range_max   = 443\n"
     "  remote_ip_prefix = \"::/0\"\n"
     "}\n"
     "resource \"openstack_networking_secgroup_rule_v2\" \"any\" {\n"
     "  direction        = \"ingress\"\n"
     "  remote_ip_prefix = \"0.0.0.0/0\"\n"
     "}\n"
     "resource \"openstack_networking_secgroup_rule_v2\" \"out\" {\n"
     "  direction        = \"egress\"\n"
     "  remote_ip_prefix = \"0.0.0.0/0\"\n"
     "}\n",
     {{"openstack-open-ingress-admin", 7, Severity::High},
      {"openstack-open-ingress", 21, Severity::Medium},
      {"openstack-open-ingress-admin", 25, Severity::High}}},
};

TEST(TerraformRules, OpenIngressAgreesWithTheScannersSamples) {
  for (const auto& sample : kIngressSamples) {
    SCOPED_TRACE(sample.source);
    const auto findings = reviewFile(addedFile("main.tf", sample.text), kTerraform);
    EXPECT_EQ(findingsOf(findings, kIngressRules), sample.expected);
    for (const auto& finding : findings) expectDrawsWell(finding);
  }
}

const std::vector<std::string> kImdsRules = {"aws-instance-imdsv1", "aws-launch-imdsv1"};
const std::vector<std::string> kVolumeRules = {"aws-instance-volume-not-encrypted", "aws-launch-volume-not-encrypted"};

const std::vector<ScannerSample> kAbsentSamples = {
    {"checkov aws/example_IMDSv1Disabled",
     "resource \"aws_instance\" \"defaults\" {\n"
     "  metadata_options {\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"optional_token\" {\n"
     "  metadata_options {\n"
     "    http_endpoint               = \"enabled\"\n"
     "    http_put_response_hop_limit = \"1\"\n"
     "    http_tokens                 = \"optional\"\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"disabled\" {\n"
     "  metadata_options {\n"
     "    http_endpoint = \"disabled\"\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"required\" {\n"
     "  metadata_options {\n"
     "    http_tokens = \"required\"\n"
     "  }\n"
     "}\n"
     "resource \"aws_launch_configuration\" \"optional_lc\" {\n"
     "  metadata_options {\n"
     "    http_endpoint = \"enabled\"\n"
     "    http_tokens   = \"optional\"\n"
     "  }\n"
     "}\n"
     "resource \"aws_launch_template\" \"default_lt\" {\n"
     "  metadata_options {\n"
     "    http_endpoint = \"enabled\"\n"
     "  }\n"
     "}\n",
     {{"aws-instance-imdsv1", 2, Severity::Medium},
      {"aws-instance-imdsv1", 9, Severity::Medium},
      {"aws-launch-imdsv1", 25, Severity::Medium},
      {"aws-launch-imdsv1", 29, Severity::Medium}},
     kImdsRules},
    {"trivy-checks aws/ec2/enforce_http_token_imds.yaml and as_enforce_http_token_imds.yaml",
     "resource \"aws_instance\" \"bad_example\" {\n"
     "  ami           = \"ami-005e54dee72cc1d00\"\n"
     "  instance_type = \"t2.micro\"\n"
     "}\n"
     "resource \"aws_launch_template\" \"bad_example\" {\n"
     "  image_id      = \"ami-005e54dee72cc1d00\"\n"
     "  instance_type = \"t2.micro\"\n"
     "}\n"
     "resource \"aws_launch_template\" \"good_example\" {\n"
     "  image_id      = \"ami-005e54dee72cc1d00\"\n"
     "  instance_type = \"t2.micro\"\n"
     "  metadata_options {\n"
     "    http_tokens = \"required\"\n"
     "  }\n"
     "}\n",
     {{"aws-instance-imdsv1", 1, Severity::Medium}, {"aws-launch-imdsv1", 5, Severity::Medium}},
     kImdsRules},
    {"trivy-checks aws/ec2/enable_at_rest_encryption.yaml bad and good",
     "resource \"aws_instance\" \"bad_example\" {\n"
     "  ami           = \"ami-7f89a64f\"\n"
     "  instance_type = \"t1.micro\"\n"
     "\n"
     "  root_block_device {\n"
     "    encrypted = false\n"
     "  }\n"
     "\n"
     "  ebs_block_device {\n"
     "    device_name = \"/dev/sdg\"\n"
     "    encrypted   = false\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"good_example\" {\n"
     "  ami           = \"ami-7f89a64f\"\n"
     "  instance_type = \"t1.micro\"\n"
     "\n"
     "  root_block_device {\n"
     "    encrypted = true\n"
     "  }\n"
     "\n"
     "  ebs_block_device {\n"
     "    device_name = \"/dev/sdg\"\n"
     "    encrypted   = true\n"
     "  }\n"
     "}\n",
     {{"aws-instance-volume-not-encrypted", 6, Severity::Medium},
      {"aws-instance-volume-not-encrypted", 11, Severity::Medium}},
     kVolumeRules},
    {"checkov aws/example_LaunchConfigurationEBSEncryption",
     "resource \"aws_instance\" \"fail\" {\n"
     "  image_id      = \"ami-123\"\n"
     "  root_block_device {\n"
     "    encrypted = False\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"fail2\" {\n"
     "  image_id      = \"ami-123\"\n"
     "  root_block_device {}\n"
     "}\n"
     "resource \"aws_instance\" \"fail4\" {\n"
     "  ami = var.ami_id\n"
     "  ebs_block_device {\n"
     "    device_name = \"/dev/xvdb\"\n"
     "    encrypted   = false\n"
     "  }\n"
     "}\n"
     "resource \"aws_instance\" \"pass\" {\n"
     "  root_block_device {\n"
     "    volume_type = \"gp2\"\n"
     "    snapshot_id = \"snap-1234\"\n"
     "  }\n"
     "}\n"
     "resource \"aws_launch_configuration\" \"pass\" {\n"
     "  root_block_device {\n"
     "    encrypted = var.encrypted\n"
     "  }\n"
     "}\n"
     "resource \"aws_launch_configuration\" \"fail\" {\n"
     "  root_block_device {\n"
     "    encrypted = false\n"
     "  }\n"
     "}\n"
     "variable \"encrypted\" {\n"
     "  type    = bool\n"
     "  default = true\n"
     "}\n",
     {{"aws-instance-volume-not-encrypted", 4, Severity::Medium},
      {"aws-instance-volume-not-encrypted", 9, Severity::Medium},
      {"aws-instance-volume-not-encrypted", 11, Severity::Medium},
      {"aws-instance-volume-not-encrypted", 15, Severity::Medium},
      {"aws-launch-volume-not-encrypted", 31, Severity::Medium}},
     kVolumeRules},
    {"trivy-checks aws/s3/block_public_acls.yaml bad (a setting left out is off)",
     "resource \"aws_s3_bucket_public_access_block\" \"bad_example\" {\n"
     "  bucket = aws_s3_bucket.bad_example.id\n"
     "  block_public_policy = true\n"
     "}\n",
     {{"aws-s3-block-public-acls", 1, Severity::Low},
      {"aws-s3-ignore-public-acls", 1, Severity::Low},
      {"aws-s3-restrict-public-buckets", 1, Severity::Low}}},
    {"launch template block device mappings (no scanner sample)",
     "resource \"aws_launch_template\" \"web\" {\n"
     "  metadata_options {\n"
     "    http_tokens = \"required\"\n"
     "  }\n"
     "  block_device_mappings {\n"
     "    device_name = \"/dev/xvda\"\n"
     "    ebs {\n"
     "      volume_size = 20\n"
     "    }\n"
     "  }\n"
     "  block_device_mappings {\n"
     "    device_name = \"/dev/xvdb\"\n"
     "    ebs {\n"
     "      encrypted = false\n"
     "    }\n"
     "  }\n"
     "}\n",
     {{"aws-launch-volume-not-encrypted", 7, Severity::Medium},
      {"aws-launch-volume-not-encrypted", 14, Severity::Medium}}},
};

TEST(TerraformRules, AbsentSettingsAgreeWithTheScannersSamples) {
  for (const auto& sample : kAbsentSamples) {
    SCOPED_TRACE(sample.source);
    const auto findings = reviewFile(addedFile("main.tf", sample.text), kTerraform);
    EXPECT_EQ(findingsOf(findings, sample.rules), sample.expected);
    for (const auto& finding : findings) expectDrawsWell(finding);
  }
}

TEST(TerraformRules, AbsentSettingsOfAnOldResourceAreNotBlamed) {
  const auto file = changedFile("main.tf",
                                " resource \"aws_instance\" \"old\" {\n"
                                "   ami = \"ami-1\"\n"
                                "+  instance_type = \"t3.micro\"\n"
                                " }\n"
                                " resource \"aws_db_instance\" \"old\" {\n"
                                "+  engine = \"postgres\"\n"
                                " }\n"
                                " resource \"aws_s3_bucket\" \"old\" {\n"
                                "+  bucket = \"renamed\"\n"
                                " }\n");
  EXPECT_EQ(summarize(reviewFile(file, kTerraform)), std::vector<Found>{});
}

TEST(TerraformRules, AbsentSettingFixesAddTheBlock) {
  const auto instance = addedFile("ec2.tf",
                                  "resource \"aws_instance\" \"web\" {\n"
                                  "  ami           = \"ami-1\"\n"
                                  "  instance_type = \"t3.micro\"\n"
                                  "  root_block_device {}\n"
                                  "  ebs_block_device {\n"
                                  "    device_name = \"/dev/sdb\"\n"
                                  "  }\n"
                                  "}\n");
  EXPECT_EQ(fixed(instance, "aws-instance-imdsv1", 1),
            "resource \"aws_instance\" \"web\" {\n"
            "  metadata_options {\n"
            "    http_tokens = \"required\"\n"
            "  }\n"
            "  ami           = \"ami-1\"\n"
            "  instance_type = \"t3.micro\"\n"
            "  root_block_device {}\n"
            "  ebs_block_device {\n"
            "    device_name = \"/dev/sdb\"\n"
            "  }\n"
            "}\n");
  EXPECT_NE(fixed(instance, "aws-instance-volume-not-encrypted", 4)
                .find("  root_block_device {\n    encrypted = true\n  }\n  ebs_block_device {\n"),
            std::string::npos);
  EXPECT_NE(fixed(instance, "aws-instance-volume-not-encrypted", 5)
                .find("  ebs_block_device {\n    encrypted = true\n    device_name = \"/dev/sdb\"\n"),
            std::string::npos);

  const auto tabs = addedFile("lt.tf",
                              "resource \"aws_launch_configuration\" \"web\" {\n"
                              "\timage_id = \"ami-1\"\n"
                              "\tmetadata_options {\n"
                              "\t\thttp_tokens = \"optional\"\n"
                              "\t}\n"
                              "}\n");
  EXPECT_EQ(fixed(tabs, "aws-launch-volume-not-encrypted", 1),
            "resource \"aws_launch_configuration\" \"web\" {\n"
            "\troot_block_device {\n"
            "\t  encrypted = true\n"
            "\t}\n"
            "\timage_id = \"ami-1\"\n"
            "\tmetadata_options {\n"
            "\t\thttp_tokens = \"optional\"\n"
            "\t}\n"
            "}\n");
  EXPECT_NE(fixed(tabs, "aws-launch-imdsv1", 4).find("\t\thttp_tokens = \"required\"\n"), std::string::npos);
}

// ---- Values reached through variables and locals.

TEST(TerraformRules, AVariablesDefaultOrALocalCountsAsTheLiteral) {
  auto changes = changeOf({
      changedFile("variables.tf",
                  " variable \"allowed_cidrs\" {\n"
                  "   default = [\n"
                  "     \"0.0.0.0/0\",\n"
                  "   ]\n"
                  " }\n"
                  " variable \"public\" {\n"
                  "   default = true\n"
                  " }\n"
                  " variable \"encrypted\" {\n"
                  "   default = true\n"
                  " }\n"
                  " variable \"tokens\" {\n"
                  "   type = string\n"
                  " }\n"),
      addedFile("main.tf",
                "locals {\n"
                "  world = \"0.0.0.0/0\"\n"
                "}\n"
                "resource \"aws_security_group_rule\" \"ssh\" {\n"
                "  type        = \"ingress\"\n"
                "  from_port   = 22\n"
                "  to_port     = 22\n"
                "  protocol    = \"tcp\"\n"
                "  cidr_blocks = var.allowed_cidrs\n"
                "}\n"
                "resource \"google_compute_firewall\" \"web\" {\n"
                "  source_ranges = [local.world, \"10.1.0.0/16\"]\n"
                "  allow {\n"
                "    protocol = \"tcp\"\n"
                "    ports    = [\"443\"]\n"
                "  }\n"
                "}\n"
                "resource \"aws_db_instance\" \"db\" {\n"
                "  engine              = \"postgres\"\n"
                "  storage_encrypted   = var.encrypted\n"
                "  publicly_accessible = var.public\n"
                "}\n"
                "resource \"aws_instance\" \"web\" {\n"
                "  root_block_device {\n"
                "    encrypted = var.encrypted\n"
                "  }\n"
                "  metadata_options {\n"
                "    http_tokens = var.tokens\n"
                "  }\n"
                "}\n"),
      // A variable of another module is another variable.
      addedFile("modules/db/variables.tf", "variable \"encrypted\" {\n  default = false\n}\n"),
  });
  const auto findings = rules::reviewOffline(changes, kTerraform).findings;
  ASSERT_EQ(summarize(findings), (std::vector<Found>{{"open-ingress-admin", 9, Severity::High},
                                                      {"gcp-open-ingress", 12, Severity::Medium},
                                                      {"aws-rds-public", 21, Severity::High}}));
  for (const auto& finding : findings) {
    expectDrawsWell(finding);
    EXPECT_FALSE(finding.fix) << "a default may serve other uses: no fix";
  }
  EXPECT_NE(findings[0].explanation.find("`var.allowed_cidrs`, whose default `[ \"0.0.0.0/0\", ]` is set in variables.tf:2"),
            std::string::npos)
      << findings[0].explanation;
  EXPECT_NE(findings[1].explanation.find("`local.world`, whose value `\"0.0.0.0/0\"` is set in main.tf:2"),
            std::string::npos)
      << findings[1].explanation;
  EXPECT_NE(findings[2].explanation.find("`var.public`"), std::string::npos);

  // The same defaults turned unsafe.
  changes.files[0] = addedFile("variables.tf",
                               "variable \"allowed_cidrs\" {\n  default = [\"10.0.0.0/8\"]\n}\n"
                               "variable \"public\" {\n  default = false\n}\n"
                               "variable \"encrypted\" {\n  default = false\n}\n"
                               "variable \"tokens\" {\n  default = \"optional\"\n}\n");
  EXPECT_EQ(summarize(rules::reviewOffline(changes, kTerraform).findings),
            (std::vector<Found>{{"gcp-open-ingress", 12, Severity::Medium},
                                {"aws-rds-not-encrypted", 20, Severity::Medium},
                                {"aws-instance-volume-not-encrypted", 25, Severity::Medium},
                                {"aws-instance-imdsv1", 28, Severity::Medium}}));
}

TEST(TerraformRules, EveryFindingIsScopedToItsResourceBlock) {
  const auto file = addedFile("main.tf",
                              "# resources\n"
                              "resource \"aws_security_group\" \"web\" {\n"
                              "  ingress {\n"
                              "    from_port   = 443\n"
                              "    to_port     = 443\n"
                              "    protocol    = \"tcp\"\n"
                              "    cidr_blocks = [\"0.0.0.0/0\"]\n"
                              "  }\n"
                              "}\n"
                              "\n"
                              "resource \"aws_instance\" \"web\" {\n"
                              "  ami = \"ami-1\"\n"
                              "}\n"
                              "data \"aws_iam_policy_document\" \"all\" {\n"
                              "  statement {\n"
                              "    actions = [\"*\"]\n"
                              "  }\n"
                              "}\n"
                              "module \"vpc\" {\n"
                              "  source = \"git::https://example.com/vpc.git\"\n"
                              "}\n");
  std::vector<std::tuple<std::string, int, int, int>> scopes;
  for (const auto& finding : reviewFile(file, kTerraform))
    scopes.emplace_back(finding.ruleId, finding.line, finding.scopeFirstLine, finding.scopeLastLine);
  EXPECT_EQ(scopes, (std::vector<std::tuple<std::string, int, int, int>>{
                        {"open-ingress", 7, 2, 9},
                        {"aws-instance-imdsv1", 11, 11, 13},
                        {"aws-instance-volume-not-encrypted", 11, 11, 13},
                        {"iam-wildcard-action", 16, 14, 18},
                        {"module-source-unpinned", 20, 19, 21}}));
}

}  // namespace
