// Runs a callable when the scope ends, however it ends: the one guard for undo steps,
// re-enabling controls and restoring flags, instead of a struct per use.
//
//     auto restore = kdb::ScopeExit([&] { busy = false; });
//     ... restore.release();   // keep the change after all
#pragma once

#include <utility>

namespace kdb {

template <class F> class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() noexcept(noexcept(std::declval<F&>()())) {
        if (armed_) {
            f_();
        }
    }

    // The scope ends without running it.
    void release() noexcept { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

} // namespace kdb
