#pragma once
// Saves of one store, coalesced: each change hands over the store's whole new text, in the order of the
// changes, and waits until that text or a later one is on disk. While one text is being written, the
// texts handed over meanwhile wait, and only the last of them is written next: a burst of changes costs
// one write for all that arrived during the previous one, never an older text over a newer one.
//
//     std::uint64_t ticket;
//     { auto lock = …; change(); ticket = commits.hand_over(text_of_everything()); }   // in change order
//     if (auto saved = commits.wait(ticket); !saved) …   // the write that carried it; "Erro ao salvar …"
//
// The waiter that finds no write under way writes the newest text itself, so no thread of its own is kept.
// A text handed over shared stays readable by whoever else holds it (the list's announcement).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"

namespace qv::records {

class GroupCommit {
  public:
    // `write` puts one whole text on disk (StoreFile::save_text); it runs on one thread at a time.
    explicit GroupCommit(std::function<Result<void>(const std::string&)> write) : m_write(std::move(write)) {}

    // The ticket of `text`, the newest state of the store.
    std::uint64_t hand_over(std::shared_ptr<const std::string> text);
    std::uint64_t hand_over(std::string text) {
        return hand_over(std::make_shared<const std::string>(std::move(text)));
    }

    // Returns once the text of `ticket` or a newer one is written; the error of the write that carried it.
    Result<void> wait(std::uint64_t ticket);

    // Returns once every text handed over is written.
    void drain();

    // The ticket of the newest text handed over (0: none yet).
    std::uint64_t last_handed();

  private:
    struct Failure {
        std::uint64_t first, last;  // the tickets the failed write carried
        UserError error;
    };

    void write_newest(std::unique_lock<std::mutex>& lock);

    std::function<Result<void>(const std::string&)> m_write;
    std::mutex m_mutex;
    std::condition_variable m_written_cv;
    std::uint64_t m_handed = 0;                    // the last ticket handed over
    std::uint64_t m_written = 0;                   // every ticket up to this one has been written (or failed)
    std::shared_ptr<const std::string> m_pending;  // the text of m_handed while it waits
    bool m_writing = false;
    std::deque<Failure> m_failures;  // the latest failed writes, for their waiters
};

}  // namespace qv::records
