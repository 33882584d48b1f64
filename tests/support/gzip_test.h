#pragma once

// Bytes as a server sends them gzip-encoded, for tests of the readers that take them back.

#include <QByteArray>

#include <zlib.h>

namespace zelv::test {

// level: Z_BEST_SPEED for plain payloads, Z_BEST_COMPRESSION where the ratio matters.
inline QByteArray gzip(const QByteArray& in, int level = Z_BEST_SPEED) {
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(in.size()))) + 64, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace zelv::test
