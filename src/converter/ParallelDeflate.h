#pragma once
// One zlib stream deflated in pieces, on worker threads when there are some. Each piece is
// deflated on its own and ends on a byte boundary (a sync flush), so that the pieces' outputs,
// written in order, are one stream, as parallel gzip tools join theirs; the check sum is combined
// from the pieces'. The caller fills pieces while the workers deflate earlier ones, and at most a
// few pieces are held at a time.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace converter {

// How each piece is deflated: by DeflateRunLength (literals and runs of a byte), or by zlib at its
// fastest level with its usual matching.
enum class PieceCoder { RunLength, ZlibFastest };

class ParallelDeflate {
 public:
  // Takes the stream's bytes in order, a whole deflated piece at a time (the zlib header before the
  // first, the check sum after the last); false when they could not be written.
  using Sink = std::function<bool(std::span<const uint8_t>)>;

  // `workers` threads deflate (none: each piece is deflated by Add itself).
  ParallelDeflate(PieceCoder coder, int workers, Sink sink);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // An empty buffer to fill with the next piece; it reuses the memory of pieces already written.
  std::vector<uint8_t> NewPiece();
  // Queues the next piece; the last one ends the stream. False once the sink or zlib failed.
  bool Add(std::vector<uint8_t> piece, bool last);
  // Waits for the pieces still queued and hands them to the sink. False when any step failed or
  // the last piece never came.
  bool Finish();

 private:
  struct Piece;
  class Deflater;

  void Work(Deflater& deflater);
  void WriteFinishedPieces(bool waitForAll);
  void WriteOut(Piece& piece);

  PieceCoder coder_;
  Sink sink_;
  bool failed_ = false;
  bool ended_ = false;
  bool first_ = true;
  uint32_t adler_ = 1;  // of the pieces written so far
  size_t maxQueued_;
  std::unique_ptr<Deflater> ownDeflater_;  // without workers
  std::vector<std::vector<uint8_t>> spare_;

  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable pieceDone_;
  std::deque<std::shared_ptr<Piece>> queued_;  // in stream order, deflated or not
  std::deque<std::shared_ptr<Piece>> toDeflate_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace converter
