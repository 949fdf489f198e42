// The rows of one source table for the export's loop: read on the caller's thread, or read ahead
// on a second thread through a small bounded queue while the caller writes them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "export/row_inserter.h"
#include "export/transfer_map.h"

namespace vx {

class TADOQuery;

// The loop's view of a table's rows: while !eof(), read() gives the current row's values and
// next() moves on. read() fails as BufferedRow::read fails for that row and next() as
// TADOQuery::Next fails after it, with the same exception, so the loop meets every error at the
// same row and step whichever way the rows are read.
class TableRows {
 public:
  virtual ~TableRows() = default;
  virtual bool eof() const = 0;
  // The current row. It stays valid until the next call of read() or the end of the object.
  virtual BufferedRow& read() = 0;
  virtual void next() = 0;
};

// Reads each row when asked, on the caller's thread.
class DirectTableRows final : public TableRows {
 public:
  // source is open and stands on its first row.
  DirectTableRows(const TableEntry& table, TADOQuery& source) : source_(source), row_(table) {}
  bool eof() const override;
  BufferedRow& read() override;
  void next() override;

 private:
  TADOQuery& source_;
  BufferedRow row_;
};

// A reader thread reads the rows (fetch, text forms, code page) into a ring of row buffers; the
// caller takes them in order. From construction to destruction the reader alone uses source and
// its connection: the caller must not touch either meanwhile.
//
// At most `rows` rows are held (the caller's current one included) and the reader stops taking
// more once the rows waiting hold `bytes` bytes of values, so memory does not grow with the
// table; buffers that a long value widened are given back before they are filled again.
class PipelinedTableRows final : public TableRows {
 public:
  struct Limits {
    std::size_t rows = 256;                            // at least 2
    std::size_t bytes = std::size_t{4} << 20;          // of values waiting for the caller
    std::size_t keepCapacity = std::size_t{64} << 10;  // a wider buffer is freed before reuse
  };

  // source is open and stands on its first row (or at its end: then no reader starts). Starts
  // the reader, which also has classifier (when given) work out each row's bound values; throws
  // std::system_error when no thread can be started, with source untouched.
  PipelinedTableRows(const TableEntry& table, TADOQuery& source, Limits limits,
                     const RowInserter* classifier = nullptr);
  PipelinedTableRows(const TableEntry& table, TADOQuery& source,
                     const RowInserter* classifier = nullptr)
      : PipelinedTableRows(table, source, Limits{}, classifier) {}
  // Stops the reader after the row it is on and waits for it. The source then stands on some
  // row at or after the caller's, with its cursor as the reader left it.
  ~PipelinedTableRows() override;
  PipelinedTableRows(const PipelinedTableRows&) = delete;
  PipelinedTableRows& operator=(const PipelinedTableRows&) = delete;

  bool eof() const override { return caller_.eof; }
  BufferedRow& read() override;
  void next() override;

  // Rows the reader has read so far (for tests of how far it ran ahead).
  std::int64_t rowsReadAhead() const;

 private:
  enum class Failure : unsigned char { None, Read, Next };
  struct Slot {
    explicit Slot(const TableEntry& table) : row(table) {}
    BufferedRow row;
    std::size_t bytes = 0;
    bool last = false;  // the source's end came after this row, or the reader failed on it
    Failure failure = Failure::None;
    std::exception_ptr error;
  };

  void readerLoop() noexcept;
  Slot* acquireForReader();
  void publish(Slot& slot);
  bool readerMayGo() const;
  bool callerMayGo() const;
  void wakeReaderIfItMayGo();

  TADOQuery& source_;
  const Limits limits_;
  const RowInserter* classifier_;
  std::vector<std::unique_ptr<Slot>> slots_;

  // Each side counts on cache lines of its own and reads the other's counts only when its last
  // look says it must wait, so rows cross between the cores without a lock; the mutex and the
  // condition variables are for falling asleep and waking only. Sequence numbers: the slot of
  // row n is slots_[n % size].
  struct alignas(64) ReaderSide {
    std::atomic<std::uint64_t> published{0};  // rows handed over
    std::atomic<std::uint64_t> bytes{0};      // of the rows handed over
    std::uint64_t releasedSeen = 0;           // the caller's counts at the last look
    std::uint64_t takenBytesSeen = 0;
  };
  struct alignas(64) CallerSide {
    std::atomic<std::uint64_t> released{0};  // rows whose slot the caller gave back
    std::atomic<std::uint64_t> bytes{0};     // of the rows taken
    std::uint64_t taken = 0;                 // rows taken
    std::uint64_t publishedSeen = 0;         // the reader's count at the last look
    Slot* current = nullptr;                 // the caller's row
    bool eof = false;
  };
  struct alignas(64) Flags {
    std::atomic<bool> readerWaiting{false};
    std::atomic<bool> callerWaiting{false};
    std::atomic<bool> callerWantsAny{false};  // waited long enough for a batch: one row wakes it
    std::atomic<bool> readerDone{false};
    std::atomic<bool> stop{false};
  };
  ReaderSide reader_;
  CallerSide caller_;
  Flags flags_;
  mutable std::mutex mutex_;
  std::condition_variable readerWake_;
  std::condition_variable callerWake_;
  std::thread readerThread_;
};

}  // namespace vx
