#pragma once

// The body of a streamed response: chunks of bytes read one at a time. A reader that stops
// early cancels; dropping the stream cancels too. Streams live on the event loop.

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

namespace zelv {

class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;

    // The next chunk, or nullopt at the end (and after cancel). Throws the transfer's failure.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // The reader gives up: the transfer stops and what it holds goes back.
    virtual void cancel() = 0;
    // What next() would give without waiting, when the stream knows: true with a chunk, or
    // with nullopt at the end; false when next() must be awaited. Throws as next() does.
    virtual bool readReady(std::optional<QByteArray>& out) {
        out.reset();
        return false;
    }
};

} // namespace zelv
