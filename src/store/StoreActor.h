#pragma once

#include "core/Async.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreError.h"

#include <functional>
#include <memory>
#include <optional>

namespace quimo {

// The actor form of the store's writers: one strand (SerialExecutor) and one
// context of the shared container, both used only on that strand. Operations
// run one at a time in the order they arrive; instances run side by side and
// meet only in the store. The context is made on the strand, and the
// destructor closes it there after the work already queued and waits for that,
// so an actor that is gone never touches the store again. A failed operation
// leaves nothing unsaved in the context.
template <typename Core>
class StoreActor
{
public:
    // Makes the core over the new context. The core may take the context (and
    // own it) or keep a reference to it (then the actor keeps it alive).
    using Factory = std::function<std::unique_ptr<Core>(std::unique_ptr<ModelContext> &context,
                                                        const std::shared_ptr<ModelContainer> &container)>;

    StoreActor(std::shared_ptr<ModelContainer> container, Factory factory) : m_state(std::make_shared<State>())
    {
        m_executor.post([state = m_state, container = std::move(container), factory = std::move(factory)] {
            if (!container) {
                state->openError = ObjectStoreError::make(ObjectStoreError::Code::io, QStringLiteral("no store container"));
                return;
            }
            auto context = container->makeContext();
            if (!context) {
                state->openError = context.error();
                return;
            }
            state->context = std::move(*context);
            state->work = state->context.get();
            state->core = factory(state->context, container);
        });
    }

    ~StoreActor()
    {
        m_executor.postAndWait([state = m_state] {
            state->core.reset();
            state->context.reset();
        });
    }

    StoreActor(const StoreActor &) = delete;
    StoreActor &operator=(const StoreActor &) = delete;

    // Runs `job` on the strand with the core. `job` returns a std::expected
    // whose error type can be made from the store's error (`fromStore`): an
    // actor whose context could not be made answers every job with that error.
    template <typename F>
    auto perform(F job) const -> QCoro::Task<std::invoke_result_t<F, Core &>>
    {
        using R = std::invoke_result_t<F, Core &>;
        using E = typename R::error_type;
        return m_executor.run([state = m_state, job = std::move(job)]() mutable -> R {
            if (!state->core)
                return std::unexpected(E::fromStore(*state->openError));
            R result = job(*state->core);
            // Each operation is one unit of work: what a failed one left
            // unsaved must not ride along with the next one's save.
            if (!result && state->work->hasChanges())
                state->work->rollback();
            return result;
        });
    }

    // Runs `job` on the strand when the core exists (queued like an operation).
    QCoro::Task<void> whenOpen(std::function<void(Core &)> job) const
    {
        return m_executor.run([state = m_state, job = std::move(job)] {
            if (state->core)
                job(*state->core);
        });
    }

private:
    struct State {
        std::unique_ptr<ModelContext> context;
        ModelContext *work = nullptr; // the context, whether the core took it or not; lives as long as the core
        std::unique_ptr<Core> core;   // declared after the context: destroyed first
        std::optional<ObjectStoreError> openError;
    };

    SerialExecutor m_executor;
    std::shared_ptr<State> m_state;
};

} // namespace quimo
