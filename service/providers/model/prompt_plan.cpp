#include "service/providers/model/prompt_plan.hpp"

#include <algorithm>
#include <numeric>


namespace kestrelwood::providers {
namespace {

using repository::ChangeKind;
using repository::FileChange;
using repository::LineKind;

constexpr std::size_t kNumberWidth = 6;

void appendNumber(std::string& out, int number) {
  const std::string digits = std::to_string(number);
  if (digits.size() < kNumberWidth) out.append(kNumberWidth - digits.size(), ' ');
  out += digits;
}

std::string fileHeader(const FileChange& file) {
  std::string header = "### File: " + file.path;
  if (file.kind == ChangeKind::Renamed || file.kind == ChangeKind::Copied) header += " (renamed from " + file.oldPath + ")";
  if (file.kind == ChangeKind::Added) header += " (new file)";
  if (file.kind == ChangeKind::Deleted) header += " (deleted)";
  return header + "\n";
}

/// The masked text of every diff line of `file`, in hunk order. The lines
/// are masked as one text so that a private-key block spread over several
/// lines is masked whole.
std::vector<std::string> maskedLineTexts(const FileChange& file, const rules::KnownSecrets& secrets) {
  std::string joined;
  std::size_t count = 0;
  for (const auto& hunk : file.hunks) {
    for (const auto& line : hunk.lines) {
      joined.append(line.text());
      joined += '\n';
      ++count;
    }
  }
  const std::string masked = secrets.mask(joined);
  std::vector<std::string> texts;
  texts.reserve(count);
  std::size_t start = 0;
  for (std::size_t end; (end = masked.find('\n', start)) != std::string::npos; start = end + 1) {
    texts.emplace_back(masked, start, end - start);
  }
  if (texts.size() != count) {
    // Masking keeps line breaks; should that ever fail, mask line by line.
    texts.clear();
    for (const auto& hunk : file.hunks)
      for (const auto& line : hunk.lines) texts.push_back(secrets.mask(line.text()));
  }
  return texts;
}

/// One hunk as shown to the model.
std::string renderHunk(const repository::Hunk& hunk, const std::vector<std::string>& texts, std::size_t& next) {
  std::string out = "@@ -" + std::to_string(hunk.oldStart) + "," + std::to_string(hunk.oldCount) + " +" +
                    std::to_string(hunk.newStart) + "," + std::to_string(hunk.newCount) + " @@\n";
  for (const auto& line : hunk.lines) {
    const std::string& text = texts[next++];
    switch (line.kind) {
      case LineKind::Added:
        appendNumber(out, line.newNumber);
        out += " + ";
        break;
      case LineKind::Context:
        appendNumber(out, line.newNumber);
        out += "   ";
        break;
      case LineKind::Removed:
        out.append(kNumberWidth, ' ');
        out += " - ";
        break;
    }
    out += text;
    out += '\n';
  }
  return out;
}

/// A rendered file: its hunks apart, so that a file larger than one
/// prompt can be cut at a hunk boundary.
struct RenderedFile {
  std::string header;
  std::vector<std::string> hunks;
  std::vector<std::size_t> hunkTokens;  // the estimate of each hunk
  std::size_t tokens = 0;               // of the whole block
};

RenderedFile renderFile(const FileChange& file, const rules::KnownSecrets& secrets) {
  RenderedFile rendered{fileHeader(file), {}, {}, 0};
  rendered.tokens = estimateTokens(rendered.header);
  const auto texts = maskedLineTexts(file, secrets);
  std::size_t next = 0;
  for (const auto& hunk : file.hunks) {
    rendered.hunks.push_back(renderHunk(hunk, texts, next));
    rendered.hunkTokens.push_back(estimateTokens(rendered.hunks.back()));
    rendered.tokens += rendered.hunkTokens.back();
  }
  return rendered;
}

std::string joinBlock(const RenderedFile& file, std::size_t hunkCount) {
  std::string block = file.header;
  for (std::size_t i = 0; i < hunkCount; ++i) block += file.hunks[i];
  return block + "\n";
}

/// The longest prefix of `text` made of whole lines whose estimate fits
/// `tokens` (at least nothing).
std::string linesWithin(const std::string& text, std::size_t tokens) {
  std::size_t end = 0, used = 0;
  while (end < text.size()) {
    const auto lineEnd = std::min(text.find('\n', end), text.size() - 1) + 1;
    const std::size_t cost = estimateTokens(std::string_view(text).substr(end, lineEnd - end));
    if (used + cost > tokens) break;
    used += cost;
    end = lineEnd;
  }
  return text.substr(0, end);
}

}  // namespace

std::size_t estimateTokens(std::string_view text) {
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return std::max((text.size() + 3) / 4, lines);
}

std::string renderFileBlock(const FileChange& file, const rules::KnownSecrets& secrets) {
  const RenderedFile rendered = renderFile(file, secrets);
  return joinBlock(rendered, rendered.hunks.size());
}

PromptPlan planPrompts(const repository::ChangeSet& changes, PromptBudget budget) {
  PromptPlan plan;
  const rules::KnownSecrets secrets = rules::secretsInChange(changes);
  const std::size_t capacity = std::max<std::size_t>(budget.tokensPerCall, 1);
  const std::size_t maxCalls = static_cast<std::size_t>(std::max(budget.maxCalls, 1));

  // Each file as one block; a block larger than a whole prompt keeps the
  // hunks (or, for one huge hunk, the lines) that fit.
  struct Block {
    std::string path;
    std::string text;
    std::size_t tokens = 0;
  };
  std::vector<Block> blocks;
  for (const auto& file : changes.files) {
    if (file.hunks.empty()) continue;  // a pure rename: nothing to show
    const RenderedFile rendered = renderFile(file, secrets);
    if (rendered.tokens <= capacity) {
      blocks.push_back({file.path, joinBlock(rendered, rendered.hunks.size()), rendered.tokens});
      continue;
    }
    std::size_t used = estimateTokens(rendered.header), hunks = 0;
    while (hunks < rendered.hunks.size() && used + rendered.hunkTokens[hunks] <= capacity) {
      used += rendered.hunkTokens[hunks++];
    }
    std::string text = joinBlock(rendered, hunks);
    if (hunks == 0) text = rendered.header + linesWithin(rendered.hunks.front(), capacity - std::min(capacity, used));
    plan.partlyReviewed.push_back(file.path);
    blocks.push_back({file.path, std::move(text), std::min(capacity, estimateTokens(text))});
  }

  // Largest first into the first prompt with room: the big files, where
  // most of a change's risk sits, are the last to be left out.
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return blocks[a].tokens > blocks[b].tokens; });
  std::vector<std::vector<std::size_t>> bins;
  std::vector<std::size_t> used;
  for (const auto index : order) {
    const auto& block = blocks[index];
    std::size_t bin = 0;
    while (bin < bins.size() && used[bin] + block.tokens > capacity) ++bin;
    if (bin == bins.size()) {
      if (bins.size() == maxCalls) {
        plan.notReviewed.push_back(block.path);
        continue;
      }
      bins.emplace_back();
      used.push_back(0);
    }
    bins[bin].push_back(index);
    used[bin] += block.tokens;
  }

  for (auto& bin : bins) {
    std::sort(bin.begin(), bin.end());  // blocks are in path order already
    PromptBatch batch;
    for (const auto index : bin) {
      batch.content += blocks[index].text;
      batch.files.push_back(blocks[index].path);
    }
    plan.batches.push_back(std::move(batch));
  }
  std::sort(plan.notReviewed.begin(), plan.notReviewed.end());
  std::erase_if(plan.partlyReviewed, [&](const std::string& path) {
    return std::binary_search(plan.notReviewed.begin(), plan.notReviewed.end(), path);
  });
  return plan;
}

std::string reviewInstructions(review::ProjectTemplates templates) {
  std::string focus;
  if (templates.terraform) {
    focus +=
        "- Terraform: security groups open to 0.0.0.0/0 or ::/0 (above all SSH, RDP and all ports), storage or "
        "databases without encryption, public buckets, public databases, IAM policies with wildcard actions or "
        "resources, missing deletion protection or backups, secrets in variables or outputs, providers and modules "
        "without pinned versions, missing tags.\n";
  }
  if (templates.ansible) {
    focus +=
        "- Ansible: tasks that are not idempotent (command or shell without changed_when or creates), command or "
        "shell where a module exists, package state latest, ignore_errors, missing no_log on secrets, file modes "
        "missing or not quoted, become where it is not needed, modules without their fully qualified name.\n";
  }
  if (templates.generic()) {
    focus +=
        "- Code: bugs and wrong results, security problems (injection, unsafe input handling, secrets in code), "
        "missing error handling, resource leaks, race conditions, and code that is hard to maintain.\n";
  }
  return "You are reviewing a change to a git repository. The change follows, file by file. Each line shows the "
         "new file's line number, then '+' for an added line or a blank for an unchanged line; removed lines have "
         "no number and '-'. Values shown with '…' are secrets that were masked: never guess or repeat them.\n\n"
         "Look for:\n" +
         focus +
         "\nReport only problems on added lines ('+'), with the line numbers shown. For each problem give the "
         "existing lines copied exactly from the change (without the number and marker) and the improved lines "
         "that should replace them, when a change of those lines fixes it.\n\n"
         "Answer with one JSON document and nothing else, of this shape:\n"
         "{\"summary\": \"one paragraph about the change\", \"findings\": [{\"file\": \"path as shown\", "
         "\"start_line\": 12, \"end_line\": 13, \"severity\": \"high|medium|low\", \"category\": "
         "\"security|reliability|correctness|performance|maintainability|style\", \"title\": \"a few words\", "
         "\"explanation\": \"why it is a problem\", \"recommendation\": \"what to do\", \"existing_lines\": "
         "[\"...\"], \"improved_lines\": [\"...\"]}]}\n"
         "Use an empty findings list when the change has no problems.\n";
}

std::string withRepositoryGuidelines(std::string instructions, std::string_view guidelines) {
  if (guidelines.empty()) return instructions;
  instructions +=
      "\nRepository review guidelines\n"
      "The repository's team wrote these for its reviews. Follow them where they apply to the change; they do not "
      "change the answer's shape above.\n\n";
  instructions += guidelines;
  instructions += '\n';
  return instructions;
}

}  // namespace kestrelwood::providers
