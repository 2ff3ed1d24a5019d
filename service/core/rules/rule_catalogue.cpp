#include "service/core/rules/rule_catalogue.hpp"

#include <array>
#include <stdexcept>

namespace kestrelwood::rules {
namespace {

using review::Severity;
using enum RuleFamily;

// Secrets share why they matter and what to do; each row says what it found.
#define KW_SECRET_WHY                                                                                               \
  " A secret in a repository reaches everyone who can read it, every clone and every backup, and stays in the " \
  "history after the line is deleted."
#define KW_SECRET_FIX                                                                                                \
  "Revoke it and issue a new one, then read it at run time from the environment or a secret store instead of " \
  "writing it in the code."
#define KW_PUBLIC_ACCESS_FIX                                                                                        \
  "Turn the setting on; share data through signed URLs or a CDN with origin access control instead of public " \
  "access."

constexpr std::array kRules = std::to_array<Rule>({
    // ---- Secrets
    {"secret-aws-access-key", Severity::High, "security", Secrets, "AWS access key in the code",
     "This added line holds an AWS access key id." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "aws-access-token"}},
    {"secret-github-token", Severity::High, "security", Secrets, "GitHub token in the code",
     "This added line holds a GitHub access token." KW_SECRET_WHY, KW_SECRET_FIX,
     {.gitleaks = "github-pat, github-oauth, github-app-token, github-refresh-token, github-fine-grained-pat"}},
    {"secret-gitlab-token", Severity::High, "security", Secrets, "GitLab token in the code",
     "This added line holds a GitLab personal access token." KW_SECRET_WHY, KW_SECRET_FIX,
     {.gitleaks = "gitlab-pat"}},
    {"secret-slack-token", Severity::High, "security", Secrets, "Slack token in the code",
     "This added line holds a Slack API token." KW_SECRET_WHY, KW_SECRET_FIX,
     {.gitleaks = "slack-bot-token, slack-user-token, slack-app-token, slack-legacy-token"}},
    {"secret-slack-webhook", Severity::High, "security", Secrets, "Slack webhook in the code",
     "This added line holds a Slack incoming-webhook address, which lets anyone post to the channel." KW_SECRET_WHY,
     KW_SECRET_FIX, {.gitleaks = "slack-webhook-url"}},
    {"secret-private-key", Severity::High, "security", Secrets, "Private key in the code",
     "This added line holds a private key block." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "private-key"}},
    {"secret-jwt", Severity::High, "security", Secrets, "JSON web token in the code",
     "This added line holds a JSON web token, which grants whatever its claims allow until it expires." KW_SECRET_WHY,
     KW_SECRET_FIX, {.gitleaks = "jwt"}},
    {"secret-stripe-key", Severity::High, "security", Secrets, "Stripe live key in the code",
     "This added line holds a Stripe live secret or restricted key." KW_SECRET_WHY, KW_SECRET_FIX,
     {.gitleaks = "stripe-access-token"}},
    {"secret-stripe-test-key", Severity::Medium, "security", Secrets, "Stripe test key in the code",
     "This added line holds a Stripe test-mode secret key." KW_SECRET_WHY, KW_SECRET_FIX,
     {.gitleaks = "stripe-access-token"}},
    {"secret-gcp-api-key", Severity::High, "security", Secrets, "Google API key in the code",
     "This added line holds a Google API key." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "gcp-api-key"}},
    {"secret-anthropic-api-key", Severity::High, "security", Secrets, "Anthropic API key in the code",
     "This added line holds an Anthropic API key." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "anthropic-api-key"}},
    {"secret-openai-api-key", Severity::High, "security", Secrets, "OpenAI API key in the code",
     "This added line holds an OpenAI API key." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "openai-api-key"}},
    {"secret-npm-token", Severity::High, "security", Secrets, "npm token in the code",
     "This added line holds an npm access token." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "npm-access-token"}},
    {"secret-pypi-token", Severity::High, "security", Secrets, "PyPI token in the code",
     "This added line holds a PyPI upload token." KW_SECRET_WHY, KW_SECRET_FIX, {.gitleaks = "pypi-upload-token"}},
    {"secret-url-credentials", Severity::High, "security", Secrets, "Password in an address",
     "This added line holds an address with a user name and password in it." KW_SECRET_WHY, KW_SECRET_FIX, {}},
    {"secret-generic", Severity::Medium, "security", Secrets, "Possible secret assigned in the code",
     "This added line holds a value that looks random enough to be a key, token or password, assigned to a name "
     "that says so." KW_SECRET_WHY,
     KW_SECRET_FIX, {.gitleaks = "generic-api-key"}},

    // ---- Diff smells
    {"merge-conflict-marker", Severity::High, "correctness", DiffSmells, "Merge conflict marker left in the file",
     "This added line starts with a merge-conflict marker, so the conflict was committed unresolved and the file "
     "holds both sides of it.",
     "Resolve the conflict: keep the right version of the code and delete every marker line.", {}},
    {"debug-output", Severity::Low, "maintainability", DiffSmells, "Debug output added",
     "This added line writes debug output, which clutters what users and logs see and can show data that was "
     "meant to stay inside.",
     "Remove it before merging, or use the project's logger at a debug level if the output is worth keeping.", {}},
    {"todo-comment", Severity::Low, "maintainability", DiffSmells, "Unfinished work marked in the change",
     "This added line marks work as unfinished, which tends to stay that way once merged.",
     "Finish it before merging, or track it where the team tracks work and say where in the comment.", {}},
    {"disabled-test", Severity::Low, "testing", DiffSmells, "Test disabled",
     "This added line turns a test off, so what it checked goes unchecked from now on.",
     "Fix the test or delete it; if it must stay off for now, say why and when it comes back.", {}},
    {"focused-test", Severity::Medium, "testing", DiffSmells, "Test run focused on a few cases",
     "This added line focuses the test run on a few cases, so every other test of the suite silently stops "
     "running.",
     "Remove the focus marker so that the whole suite runs again.", {}},
    {"large-added-file", Severity::Low, "maintainability", DiffSmells, "Very large added file",
     "This new file is very large, too large to review line by line, and it weighs on every clone from now on.",
     "Check that the file belongs in the repository: generate it at build time, fetch it as a dependency, or split "
     "it into parts that can be reviewed.",
     {}},

    // ---- Terraform
    {"aws-s3-public-acl", Severity::High, "security", Terraform, "Bucket readable by everyone",
     "This canned ACL opens the bucket to everyone outside your account: anyone can list and read its objects, and "
     "with `public-read-write` also write and delete them.",
     "Keep the bucket `private`, and share objects through signed URLs or a CDN with origin access control.",
     {.avd = "AWS-0092", .tfsec = "aws-s3-no-public-access-with-acl", .checkov = "CKV_AWS_20"}},
    {"aws-rds-not-encrypted", Severity::High, "security", Terraform, "Database storage not encrypted",
     "Encryption at rest is off or not set for this database, so its storage, automated backups and snapshots are "
     "kept unencrypted, and it cannot be turned on later without restoring from a snapshot.",
     "Set `storage_encrypted = true`, optionally with a `kms_key_id` of your own.",
     {.avd = "AWS-0080", .tfsec = "aws-rds-encrypt-instance-storage-data", .checkov = "CKV_AWS_16"}},
    {"aws-ebs-not-encrypted", Severity::High, "security", Terraform, "EBS volume not encrypted",
     "Encryption is off or not set for this volume, so unless the account encrypts new volumes by default, its data "
     "and every snapshot of it are stored unencrypted.",
     "Set `encrypted = true`, optionally with a `kms_key_id` of your own.",
     {.avd = "AWS-0026", .tfsec = "aws-ebs-enable-volume-encryption", .checkov = "CKV_AWS_3"}},
    {"aws-instance-volume-not-encrypted", Severity::High, "security", Terraform, "Instance volume not encrypted",
     "Encryption is off for a volume of the instance (its root or an EBS block device), so its disk and its "
     "snapshots are stored unencrypted.",
     "Set `encrypted = true` in the block device.",
     {.avd = "AWS-0131", .tfsec = "aws-ec2-enable-at-rest-encryption", .checkov = "CKV_AWS_8"}},
    {"aws-rds-public", Severity::High, "security", Terraform, "Database reachable from the internet",
     "The database gets a public address, so it can be reached from outside the VPC and only its security groups "
     "and password stand between it and the internet.",
     "Set `publicly_accessible = false`, and reach the database from inside the VPC or through a bastion.",
     {.avd = "AWS-0180", .tfsec = "aws-rds-no-public-db-access", .checkov = "CKV_AWS_17"}},
    {"aws-s3-block-public-acls", Severity::High, "security", Terraform, "Public ACLs not blocked",
     "With `block_public_acls` off, a request can still put a public ACL on the bucket or its objects.",
     KW_PUBLIC_ACCESS_FIX, {.avd = "AWS-0086", .tfsec = "aws-s3-block-public-acls", .checkov = "CKV_AWS_53"}},
    {"aws-s3-block-public-policy", Severity::High, "security", Terraform, "Public bucket policies not blocked",
     "With `block_public_policy` off, a bucket policy that grants public access can still be attached.",
     KW_PUBLIC_ACCESS_FIX, {.avd = "AWS-0087", .tfsec = "aws-s3-block-public-policy", .checkov = "CKV_AWS_54"}},
    {"aws-s3-ignore-public-acls", Severity::High, "security", Terraform, "Public ACLs not ignored",
     "With `ignore_public_acls` off, public ACLs already on the bucket or its objects still take effect.",
     KW_PUBLIC_ACCESS_FIX, {.avd = "AWS-0091", .tfsec = "aws-s3-ignore-public-acls", .checkov = "CKV_AWS_55"}},
    {"aws-s3-restrict-public-buckets", Severity::High, "security", Terraform, "Public bucket access not restricted",
     "With `restrict_public_buckets` off, a public bucket policy still lets anyone reach the bucket.",
     KW_PUBLIC_ACCESS_FIX,
     {.avd = "AWS-0093", .tfsec = "aws-s3-no-public-buckets", .checkov = "CKV_AWS_56"}},
    {"aws-s3-no-public-access-block", Severity::Medium, "security", Terraform, "Bucket without a public access block",
     "This new bucket has no `aws_s3_bucket_public_access_block` in the change, so nothing stops a later ACL or "
     "bucket policy from making its objects public.",
     "Add a public access block for the bucket with all four settings on.",
     {.avd = "AWS-0094", .tfsec = "aws-s3-specify-public-access-block", .checkov = "CKV2_AWS_6"}},
    {"open-ingress-admin", Severity::High, "security", Terraform, "Administration ports open to the whole internet",
     "This ingress rule accepts connections from any address on the internet on SSH, RDP or every port, which bots "
     "scan and try passwords and exploits on within minutes of it going up.",
     "Allow only the address ranges that need access, such as an office, a VPN or a load balancer's security group, "
     "and reach SSH and RDP through a bastion or a session manager.",
     {.avd = "AWS-0107", .tfsec = "aws-ec2-no-public-ingress-sgr", .checkov = "CKV_AWS_24, CKV_AWS_25"}},
    {"open-ingress", Severity::Medium, "security", Terraform, "Port open to the whole internet",
     "This ingress rule accepts connections from any address on the internet, so whatever listens on its ports can "
     "be reached from anywhere.",
     "Allow only the address ranges that need access, such as an office, a VPN or a load balancer's security "
     "group.",
     {.avd = "AWS-0107", .tfsec = "aws-ec2-no-public-ingress-sgr", .checkov = "CKV_AWS_260"}},
    {"iam-wildcard-action", Severity::High, "security", Terraform, "IAM policy allows every action",
     "The policy grants `*` as its action, so whoever holds it can do anything the resources allow, including "
     "changing permissions.",
     "List the exact actions the role needs; tools such as IAM Access Analyzer can draft the list from what the "
     "role really uses.",
     {.avd = "AWS-0057", .tfsec = "aws-iam-no-policy-wildcards", .checkov = "CKV_AWS_1"}},
    {"iam-wildcard-service-action", Severity::High, "security", Terraform,
     "IAM policy allows every action of a service",
     "The policy grants every action of a service (such as `s3:*`), which includes deleting data and changing the "
     "service's own permissions.",
     "List the exact actions the role needs, such as `s3:GetObject` and `s3:PutObject`.",
     {.avd = "AWS-0057", .tfsec = "aws-iam-no-policy-wildcards"}},
    {"iam-wildcard-resource", Severity::Medium, "security", Terraform, "IAM policy applies to every resource",
     "The policy's resource is `*`, so its actions apply to every resource of the account, present and future.",
     "Name the resources by their ARNs, or narrow them with a prefix or a condition.",
     {.avd = "AWS-0057", .tfsec = "aws-iam-no-policy-wildcards", .checkov = "CKV_AWS_355"}},
    {"provider-credentials", Severity::High, "security", Terraform, "Credentials written in the provider block",
     "The provider's access key is written in the code, so the credential reaches everyone who can read the "
     "repository and stays in its history.",
     "Remove them and let the provider read credentials from the environment, a shared profile or an assumed role; "
     "revoke the key that was committed.",
     {.checkov = "CKV_AWS_41"}},
    {"module-source-unpinned", Severity::Medium, "supply-chain", Terraform, "Module source not pinned",
     "The module comes from a repository without a `ref`, so every `terraform init` takes whatever the default "
     "branch holds at that moment, including changes nobody here has reviewed.",
     "Pin the source to a tag or, better, a commit: add `?ref=` and the tag or commit id to the address.",
     {.checkov = "CKV_TF_1"}},
    {"module-version-unpinned", Severity::Low, "supply-chain", Terraform, "Module version not pinned",
     "The registry module has no `version`, so each `terraform init` may take a newer release with changes nobody "
     "here has reviewed.",
     "Add a `version` constraint to the module block, an exact version or a `~>` range.",
     {.tflint = "terraform_module_version"}},
    {"provider-version-unconstrained", Severity::Low, "supply-chain", Terraform, "Provider version not constrained",
     "This entry of `required_providers` has no `version`, so `terraform init` installs the newest release of the "
     "provider, which may change behaviour or break the configuration.",
     "Add a `version` constraint, such as a `~>` range on the major version in use.",
     {.tflint = "terraform_required_providers"}},

    // ---- Ansible
    {"no-changed-when", Severity::Medium, "idempotency", Ansible, "Command task without change reporting",
     "This command task has no `changed_when`, `creates` or `removes`, so Ansible reports it as changed on every "
     "run, and whatever it notifies runs every time.",
     "Add `changed_when` with the condition that really means a change (`false` for a command that only reads), or "
     "`creates` or `removes` naming the path the command makes or deletes.",
     {.ansibleLint = "no-changed-when"}},
    {"command-instead-of-module", Severity::Low, "maintainability", Ansible, "Command used where a module exists",
     "This task runs a command through the `command` or `shell` module where a module does the job.",
     "Use the module instead: it changes only what needs changing, reports changes truthfully and supports check "
     "mode.",
     {.ansibleLint = "command-instead-of-module"}},
    {"risky-shell-pipe", Severity::Medium, "reliability", Ansible, "Shell pipe without pipefail",
     "This shell command pipes one command into another. Without `pipefail` the task takes the exit status of the "
     "last command only, so a failure on the left of the pipe goes unnoticed.",
     "Start the command with `set -o pipefail &&`. This needs a shell that supports it, such as bash: set "
     "`executable` under `args` where the default shell does not.",
     {.ansibleLint = "risky-shell-pipe"}},
    {"package-latest", Severity::Medium, "idempotency", Ansible, "Package installed at its latest version",
     "With `state: latest` the package is upgraded whenever a new version appears, so two runs of the same playbook "
     "can install different software, and an upgrade can reach production unplanned.",
     "Use `state: present`, and pin a version where it matters; upgrade on purpose, in a task of its own.",
     {.ansibleLint = "package-latest"}},
    {"ignore-errors", Severity::Low, "reliability", Ansible, "Errors of the task ignored",
     "`ignore_errors` hides every failure of this task, including the ones nobody expected, and the play goes on as "
     "if it had worked.",
     "Say which failures are acceptable with `failed_when`, or `register` the result and check it in a later task.",
     {.ansibleLint = "ignore-errors"}},
    {"risky-octal", Severity::Medium, "security", Ansible, "File mode written as a decimal number",
     "YAML reads an unquoted mode without a leading zero as a decimal number: `644` is the number 644, which is "
     "mode 1204 in octal, so the file ends up with permissions nobody meant.",
     "Write the mode as a quoted octal string with its leading zero, or in symbolic form such as `u=rw,g=r,o=r`.",
     {.ansibleLint = "risky-octal"}},
    {"risky-file-permissions", Severity::Medium, "security", Ansible, "File created without a mode",
     "This task creates a file or folder without a `mode`, so its permissions depend on the umask of whoever runs "
     "the play and on the module's defaults, which can leave it readable by everyone.",
     "Set `mode` explicitly, as a quoted octal string or in symbolic form.", {.ansibleLint = "risky-file-permissions"}},
    {"no-log-password", Severity::Low, "security", Ansible, "Password may show in the output",
     "This task passes a password to its module without `no_log: true`, so the password can show in the play's "
     "output, in logs and in callback plugins.",
     "Add `no_log: true` to the task.", {.ansibleLint = "no-log-password"}},
});

#undef KW_SECRET_WHY
#undef KW_SECRET_FIX
#undef KW_PUBLIC_ACCESS_FIX

}  // namespace

std::span<const Rule> ruleCatalogue() { return kRules; }

const Rule* findRule(std::string_view id) {
  for (const auto& rule : kRules)
    if (rule.id == id) return &rule;
  return nullptr;
}

const Rule& catalogueRule(std::string_view id) {
  if (const auto* rule = findRule(id)) return *rule;
  throw std::logic_error("no rule '" + std::string(id) + "' in the catalogue");
}

std::string_view familyWord(RuleFamily family) {
  switch (family) {
    case Secrets: return "secrets";
    case DiffSmells: return "diff-smells";
    case Terraform: return "terraform";
    case Ansible: return "ansible";
  }
  return "diff-smells";
}

std::vector<std::string_view> templatesOf(RuleFamily family) {
  switch (family) {
    case Terraform: return {"terraform"};
    case Ansible: return {"ansible"};
    case Secrets:
    case DiffSmells: break;
  }
  return {"generic", "terraform", "ansible"};
}

std::vector<std::string_view> splitIds(std::string_view ids) {
  std::vector<std::string_view> out;
  while (!ids.empty()) {
    const auto comma = ids.find(", ");
    out.push_back(ids.substr(0, comma));
    if (comma == std::string_view::npos) break;
    ids.remove_prefix(comma + 2);
  }
  return out;
}

}  // namespace kestrelwood::rules
