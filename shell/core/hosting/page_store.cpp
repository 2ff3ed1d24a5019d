/*
 * Keeps compressed files in a sorted map and unpacks one each time it is asked for. The
 * constructor stores views of the bytes, and decompress finds one by key and passes it to
 * brotliDecompress, which gathers the output in chunks. Nothing is cached, so lookups leave the
 * store unchanged.
 */
#include "shell/core/hosting/page_store.hpp"

#include <brotli/decode.h>

namespace kestrelwood {

PageStore::PageStore(std::span<const EmbeddedFile> files) {
  // emplace keeps the first entry when two files share a key.
  for (const auto& file : files) files_.emplace(std::string(file.key), file.bytes);
}

std::shared_ptr<const PageStore> PageStore::embedded() {
  static const auto store = std::make_shared<const PageStore>(generated::kPageFiles);
  return store;
}

bool PageStore::contains(std::string_view key) const { return files_.find(key) != files_.end(); }

std::optional<std::string> PageStore::decompress(std::string_view key) const {
  const auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  return brotliDecompress(it->second);
}

std::optional<std::string> brotliDecompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::string out;
  const uint8_t* next_in = compressed.data();
  size_t available_in = compressed.size();
  char buffer[16384];
  while (true) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t available_out = sizeof buffer;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Only the part written this round is appended. The decoder has moved next_in and available_in
    // itself, so they carry over, while the output window starts afresh: 40000 bytes need at least
    // three rounds of 16384.
    out.append(buffer, sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the file is not one stream.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace kestrelwood
