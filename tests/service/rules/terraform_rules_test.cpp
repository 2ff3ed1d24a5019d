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
     {{"aws-s3-no-public-access-block", 1, Severity::Medium}, {"aws-s3-public-acl", 3, Severity::High}}},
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
     {{"aws-s3-block-public-policy", 11, Severity::High}}},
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
     {{"aws-rds-not-encrypted", 1, Severity::High},
      {"aws-rds-public", 4, Severity::High},
      {"aws-rds-not-encrypted", 8, Severity::High}}},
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
     {{"aws-ebs-not-encrypted", 1, Severity::High}, {"aws-ebs-not-encrypted", 7, Severity::High}, {"aws-instance-volume-not-encrypted", 12, Severity::High}}},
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
      {"iam-wildcard-service-action", 12, Severity::High},
      {"iam-wildcard-resource", 14, Severity::Medium},
      {"iam-wildcard-resource", 21, Severity::Medium}}},
    {"credentials in a provider block (the secret rules see them too)",
     "+provider \"aws\" {\n"
     "+  region     = \"eu-west-1\"\n"
     "+  access_key = \"AKIAIOSFODNN7EXAMPLE\"\n"
     "+  secret_key = \"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\"\n"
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
     "+}\n",
     {{"module-source-unpinned", 2, Severity::Medium}, {"module-version-unpinned", 8, Severity::Low}}},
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
            "resource \"aws_s3_bucket\" \"logs\" {\n"
            "  bucket = \"acme-logs\"\n"
            "}\n"
            "\n"
            "resource \"aws_s3_bucket_public_access_block\" \"logs\" {\n"
            "  bucket                  = aws_s3_bucket.logs.id\n"
            "  block_public_acls       = true\n"
            "  block_public_policy     = true\n"
            "  ignore_public_acls      = true\n"
            "  restrict_public_buckets = true\n"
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
            (std::vector<Found>{{"aws-s3-no-public-access-block", 1, Severity::Medium}}));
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

}  // namespace
