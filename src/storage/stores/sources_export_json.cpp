// The sources export document as JSON text: written in the format's key order and indented by
// two spaces; read leniently (unknown sources skipped) but never past a newer schema or an
// encrypted document without its block.

#include "storage/stores/sources_export_text.h"

#include "base/json.h"

#include <algorithm>
#include <limits>

namespace zelv {

namespace {

// The encoder writes this text and the decoder compares it exactly, so a change here makes files
// already exported unreadable.
const QString kKind = QStringLiteral("zelv-sources");

// Indents compact JSON by two spaces per level; strings are copied as they are.
std::string indented(std::string_view compact) {
    // The input must be compact: a space or line break between tokens would be copied on top of
    // the ones added here. For example, {"a":[1,2]} becomes seven lines, with 1 and 2 indented by
    // four spaces.
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inString = false;
    const auto newline = [&](int level) {
        out.push_back('\n');
        out.append(size_t(level) * 2, ' ');
    };
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out.push_back(c);
            // An escape is copied together with the character after it, so the quote in \" does
            // not end the string and a brace or comma later in the text is not taken for
            // structure.
            if (c == '\\' && i + 1 < compact.size())
                out.push_back(compact[++i]);
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out.push_back(c);
            break;
        case '{':
        case '[': {
            const char close = c == '{' ? '}' : ']';
            out.push_back(c);
            // An empty object or array stays on one line as {} or [], and depth is left alone
            // because its closing bracket is consumed here too.
            if (i + 1 < compact.size() && compact[i + 1] == close) {
                out.push_back(close);
                ++i;
            } else {
                newline(++depth);
            }
            break;
        }
        case '}':
        case ']':
            // The level drops before the line break, so the closing bracket lines up with the line
            // that opened it.
            newline(--depth);
            out.push_back(c);
            break;
        case ',':
            out.push_back(c);
            newline(depth);
            break;
        case ':':
            out.append(": ");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// None for a missing field, a value that is not a string, or text that is not strict Base64.
// Characters outside Latin-1 turn into '?', which is not in the Base64 alphabet, so they fail as
// well.
std::optional<QByteArray> base64Field(const JsonObject& o, std::string_view key) {
    const JsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// The three binary fields are required. The kdf and iterations may be absent and then keep the
// defaults of SourcesExportSecrets, but a wrong type rejects the whole block. Whether the values
// are acceptable is decided when the block is opened, not here.
std::optional<SourcesExportSecrets> secretsFromJson(const JsonObject& o) {
    SourcesExportSecrets block;
    const auto salt = base64Field(o, "salt");
    const auto nonce = base64Field(o, "nonce");
    const auto ciphertext = base64Field(o, "ciphertext");
    if (!salt || !nonce || !ciphertext) return std::nullopt;
    const JsonValue kdf = o.value("kdf");
    if (!kdf.isMissing() && !kdf.isString()) return std::nullopt;
    if (kdf.isString()) block.kdf = kdf.toString();
    const JsonValue iterations = o.value("iterations");
    if (!iterations.isMissing() && !iterations.isNumber()) return std::nullopt;
    if (iterations.isNumber()) {
        // Out-of-bounds counts are kept (clamped into an int) for the opening to refuse them.
        block.iterations = int(std::clamp<int64_t>(iterations.toInt(), 0, std::numeric_limits<int>::max()));
    }
    block.salt = *salt;
    block.nonce = *nonce;
    block.ciphertext = *ciphertext;
    return block;
}

// Goes through toName, so reading and writing share one set of names.
std::optional<SourcesSecretsMode> modeFromName(const QString& name) {
    for (SourcesSecretsMode m :
         {SourcesSecretsMode::omitted, SourcesSecretsMode::encrypted, SourcesSecretsMode::plaintext})
        if (toName(m) == name) return m;
    return std::nullopt;
}

std::optional<SourcesExportDocument> documentFromJson(const JsonObject& o) {
    if (!o.value("kind").isString() || o.value("kind").toString() != kKind) return std::nullopt;
    const JsonValue schemaValue = o.value("schema");
    if (!schemaValue.isMissing() && !schemaValue.isNumber()) return std::nullopt;
    // A missing schema counts as the current one. With kSchema at 1, a document that says 2 is
    // refused below.
    const int64_t schema = schemaValue.isNumber() ? schemaValue.toInt() : SourcesExportDocument::kSchema;
    if (schema > SourcesExportDocument::kSchema) return std::nullopt;
    const JsonValue at = o.value("exportedAt");
    if (!at.isMissing() && !at.isString()) return std::nullopt;
    const std::optional<DateTime> exportedAt = DateTime::parse(at.toString());
    if (!exportedAt) return std::nullopt;
    const JsonValue modeValue = o.value("secretsMode");
    if (!modeValue.isMissing() && !modeValue.isString()) return std::nullopt;
    // An unknown or missing mode is read as omitted, which also drops any secrets block further
    // down.
    const SourcesSecretsMode mode = modeFromName(modeValue.toString()).value_or(SourcesSecretsMode::omitted);
    const JsonValue list = o.value("sources");
    if (!list.isArray()) return std::nullopt;
    QList<IptvSource> sources;
    JsonValue element;
    for (auto walk = list.walkArray(); walk.next(element);) {
        if (!element.isObject()) continue;
        try {
            // An entry that yields no source is skipped like a damaged one. Exceptions of other
            // types leave this function and make the whole decode fail.
            if (auto source = IptvSource::tryFromJson(element.toObject())) sources.append(*source);
        } catch (const JsonFormatError&) {
            // A damaged entry is skipped; the rest of the file still imports.
        }
    }
    std::optional<SourcesExportSecrets> secrets;
    if (o.value("secrets").isObject()) secrets = secretsFromJson(o.value("secrets").toObject());
    // These two checks leave a decoded document with a block exactly when its mode is encrypted.
    if (mode == SourcesSecretsMode::encrypted && !secrets) return std::nullopt;
    if (mode != SourcesSecretsMode::encrypted) secrets.reset();
    return SourcesExportDocument(int(schema), exportedAt->toUtc(), mode, std::move(sources),
                                 std::move(secrets));
}

} // namespace

QString encodeSourcesExport(const SourcesExportDocument& document) {
    // The sources in memory may still hold their secrets even in encrypted mode, so this choice is
    // what keeps them out of the text. Only plaintext mode includes them.
    const IptvSource::Secrets inSources = document.secretsMode() == SourcesSecretsMode::plaintext
                                              ? IptvSource::Secrets::include
                                              : IptvSource::Secrets::omit;
    JsonWriter w;
    w.beginObject();
    w.key("schema").value(document.schema());
    w.key("kind").value(kKind);
    w.key("exportedAt").value(document.exportedAt().toUtc().toIsoString());
    w.key("secretsMode").value(toName(document.secretsMode()));
    w.key("sources").beginArray();
    for (const IptvSource& s : document.sources())
        s.writeJson(w, inSources);
    w.endArray();
    // Written whenever the document carries a block, whatever its mode; the decoder ignores it
    // outside encrypted mode.
    if (const std::optional<SourcesExportSecrets>& block = document.secrets()) {
        w.key("secrets").beginObject();
        w.key("kdf").value(block->kdf);
        w.key("iterations").value(block->iterations);
        w.key("salt").value(QString::fromLatin1(block->salt.toBase64()));
        w.key("nonce").value(QString::fromLatin1(block->nonce.toBase64()));
        w.key("ciphertext").value(QString::fromLatin1(block->ciphertext.toBase64()));
        w.endObject();
    }
    w.endObject();
    return QString::fromStdString(indented(w.take()));
}

// Each kind of failure ends in the same empty result, so a caller cannot tell a newer schema from
// broken JSON. Skipped sources are not reported either.
std::optional<SourcesExportDocument> tryDecodeSourcesExport(const QByteArray& utf8) {
    try {
        const std::optional<JsonDocument> doc = JsonDocument::tryParse(utf8.toStdString());
        if (!doc) return std::nullopt;
        const JsonValue root = doc->root();
        if (!root.isObject()) return std::nullopt;
        return documentFromJson(root.toObject());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zelv
