/*
 * Turns one zlib stream into pieces that are deflated independently and handed to the sink in
 * order. Add marks each piece's place: the first carries the zlib header and the last ends the
 * stream. Without workers, Add deflates the piece itself through ownDeflater_ and writes it out at
 * once. With workers, Add queues the piece twice, in queued_ for stream order and in toDeflate_
 * for the workers. Workers deflate pieces outside the lock and mark them done, and
 * WriteFinishedPieces passes finished pieces from the front of queued_ to WriteOut, which folds in
 * the Adler-32 and calls the sink. Finish drains the queue; the destructor only stops the workers.
 */
#include "ParallelDeflate.h"

#include <zlib.h>

#include <array>

#include "RunLengthDeflate.h"

namespace converter {

namespace {
// CMF (deflate, 32 KB window) and FLG (the fastest-level hint, no dictionary, its check bits).
constexpr std::array<uint8_t, 2> kZlibHeader{0x78, 0x01};
}  // namespace

// Shared between the caller and a worker; done is read and written only under mutex_.
struct ParallelDeflate::Piece {
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  bool first = false;
  bool last = false;
  bool done = false;
  bool ok = false;
  // 1 is Adler-32's starting value, so an empty piece adds nothing when combined.
  uint32_t adler = 1;
};

// Deflates pieces one after another: with DeflateRunLength, or with a raw zlib stream reset for
// each piece.
class ParallelDeflate::Deflater {
 public:
  explicit Deflater(PieceCoder coder) : coder_(coder) {
    // Level 1 with window bits -15 gives raw deflate with no header or trailer, because the header
    // and check sum are written by this file itself.
    ready_ = coder_ == PieceCoder::RunLength || deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready_ && coder_ == PieceCoder::ZlibFastest) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Deflate(Piece& piece) {
    // Each piece's check sum starts from 1 on its own input; WriteOut joins them with
    // adler32_combine in stream order.
    piece.adler = static_cast<uint32_t>(adler32(1, piece.input.data(), static_cast<uInt>(piece.input.size())));
    piece.output.clear();
    if (piece.first) piece.output.assign(kZlibHeader.begin(), kZlibHeader.end());
    if (coder_ == PieceCoder::RunLength) {
      DeflateRunLength(piece.input, piece.last, piece.output);
      piece.ok = true;
      return;
    }
    // deflateReset forgets the previous piece, so no match reaches back across pieces and each
    // piece decodes without the others.
    piece.ok = ready_ && deflateReset(&z_) == Z_OK && Run(piece);
  }

 private:
  bool Run(Piece& piece) {
    const size_t start = piece.output.size();
    // The bound covers a finished stream; a sync flush adds an empty block of 5 bytes at most.
    piece.output.resize(start + deflateBound(&z_, static_cast<uLong>(piece.input.size())) + 16);
    z_.next_in = piece.input.data();
    z_.avail_in = static_cast<uInt>(piece.input.size());
    z_.next_out = piece.output.data() + start;
    z_.avail_out = static_cast<uInt>(piece.output.size() - start);
    // A sync flush ends the piece on a byte boundary without a final block, so the next piece's
    // blocks can follow directly; only the last piece uses Z_FINISH.
    const int result = deflate(&z_, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
    // If output space ran out (avail_out is 0), the flush may be incomplete, so that case is
    // treated as a failure.
    const bool whole = piece.last ? result == Z_STREAM_END : (result == Z_OK && z_.avail_out > 0 && z_.avail_in == 0);
    piece.output.resize(piece.output.size() - z_.avail_out);
    return whole;
  }

  PieceCoder coder_;
  z_stream z_{};
  bool ready_ = false;
};

ParallelDeflate::ParallelDeflate(PieceCoder coder, int workers, Sink sink)
    : coder_(coder), sink_(std::move(sink)), maxQueued_(workers > 0 ? 2 * size_t(workers) : 1) {
  if (workers <= 0) {
    ownDeflater_ = std::make_unique<Deflater>(coder_);
    return;
  }
  for (int i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      Deflater deflater(coder_);
      Work(deflater);
    });
  }
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ParallelDeflate::Work(Deflater& deflater) {
  std::unique_lock lock(mutex_);
  for (;;) {
    workToDo_.wait(lock, [this] { return stopping_ || !toDeflate_.empty(); });
    // On stopping, a worker returns even if pieces are still queued, so only pieces that Finish
    // already drained are written.
    if (stopping_) return;
    const std::shared_ptr<Piece> piece = toDeflate_.front();
    toDeflate_.pop_front();
    lock.unlock();
    // Deflating runs unlocked so that the workers and the caller work in parallel; the piece is
    // reached through its own shared_ptr.
    deflater.Deflate(*piece);
    lock.lock();
    piece->done = true;
    pieceDone_.notify_all();
  }
}

std::vector<uint8_t> ParallelDeflate::NewPiece() {
  if (spare_.empty()) return {};
  std::vector<uint8_t> piece = std::move(spare_.back());
  spare_.pop_back();
  piece.clear();
  return piece;
}

bool ParallelDeflate::Add(std::vector<uint8_t> input, bool last) {
  // Any Add after the last piece marks the whole stream failed, so Finish also returns false.
  if (ended_) failed_ = true;  // nothing may follow the last piece
  if (failed_) return false;
  auto piece = std::make_shared<Piece>();
  piece->input = std::move(input);
  piece->first = first_;
  piece->last = last;
  first_ = false;
  ended_ = last;
  if (ownDeflater_) {
    ownDeflater_->Deflate(*piece);
    WriteOut(*piece);
    return !failed_;
  }
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(piece);
    toDeflate_.push_back(piece);
  }
  workToDo_.notify_one();
  // Called on every Add, it writes what is ready and blocks only once more than maxQueued_ pieces
  // are waiting.
  WriteFinishedPieces(false);
  return !failed_;
}

bool ParallelDeflate::Finish() {
  WriteFinishedPieces(true);
  return ended_ && !failed_;
}

// Hands deflated pieces to the sink in stream order: those already done, then, while too many are
// queued (or all, when `waitForAll`), waits for the oldest.
void ParallelDeflate::WriteFinishedPieces(bool waitForAll) {
  std::unique_lock lock(mutex_);
  while (!queued_.empty()) {
    const std::shared_ptr<Piece> piece = queued_.front();
    if (!piece->done) {
      // While the queue is within its limit, an unfinished oldest piece is left for a later call,
      // because later pieces must not be written before it.
      if (!waitForAll && queued_.size() <= maxQueued_) return;
      pieceDone_.wait(lock, [&piece] { return piece->done; });
    }
    queued_.pop_front();
    lock.unlock();
    WriteOut(*piece);
    lock.lock();
  }
}

void ParallelDeflate::WriteOut(Piece& piece) {
  // Only the caller's thread runs WriteOut, so failed_, adler_ and spare_ need no lock; after one
  // failure, no further piece reaches the sink.
  failed_ = failed_ || !piece.ok;
  if (!failed_) {
    adler_ = static_cast<uint32_t>(adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.input.size())));
    if (piece.last) {
      // The zlib trailer is the Adler-32 of all input, stored most significant byte first.
      for (const int shift : {24, 16, 8, 0}) piece.output.push_back(static_cast<uint8_t>(adler_ >> shift));
    }
    failed_ = !sink_(piece.output);
  }
  // The input buffer is kept for NewPiece to reuse, even when the piece failed.
  spare_.push_back(std::move(piece.input));
}

}  // namespace converter
