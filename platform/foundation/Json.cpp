/*
 * Writes JSON text by hand and reads it through Qt's parser. Json::write walks the value
 * recursively through writeValue, which hands strings to writeString and numbers to writeNumber.
 * writeValue reports false as soon as a number is not finite, and that false passes up through
 * every enclosing array and object, so write returns nullopt instead of partial text. Json::parse
 * wraps the input so that any single value can be the whole document. isInteger decides whether a
 * number is written as a whole number or in its shortest floating form.
 */
#include "platform/foundation/Json.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>

namespace {

// A string as Qt's JSON writer writes it, without a document for each string (a list of
// thousands of records holds tens of thousands of strings): a quotation mark, a backslash and
// the control characters escaped (\b \f \n \r \t, the others as \u00XX), everything else in
// UTF-8, and half a surrogate pair, which UTF-8 cannot carry, as a \uXXXX escape.
void writeString(const QString& text, QByteArray& out)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [&](char16_t u) {
        const char digits[] = {'\\', 'u', hex[(u >> 12) & 0xf], hex[(u >> 8) & 0xf], hex[(u >> 4) & 0xf], hex[u & 0xf]};
        out.append(digits, sizeof digits);
    };
    out += '"';
    // Walks the UTF-16 code units directly; next moves past the low half as well when a surrogate
    // pair is used up.
    const char16_t* next = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = next + text.size();
    while (next != end) {
        const char16_t u = *next++;
        if (u < 0x80) {
            switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    escape(u);
                } else {
                    out += char(u);
                }
            }
        } else if (QChar::isHighSurrogate(u) && next != end && QChar::isLowSurrogate(*next)) {
            const char32_t c = QChar::surrogateToUcs4(u, *next++);
            const char bytes[] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)), char(0x80 | ((c >> 6) & 0x3f)),
                                  char(0x80 | (c & 0x3f))};
            out.append(bytes, sizeof bytes);
        } else if (QChar::isSurrogate(u)) {
            escape(u);
        } else if (u < 0x800) {
            const char bytes[] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
            out.append(bytes, sizeof bytes);
        } else {
            const char bytes[] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)), char(0x80 | (u & 0x3f))};
            out.append(bytes, sizeof bytes);
        }
    }
    out += '"';
}

bool writeNumber(const QJsonValue& value, QByteArray& out)
{
    // Whole numbers within 64 bits are written from the integer, so 3.0 is written as 3 with no
    // fraction.
    if (Json::isInteger(value)) {
        out += QByteArray::number(value.toInteger());
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number)) {
        return false;
    }
    // std::to_chars without a precision gives the shortest text that reads back as the same
    // double, so 0.1 is written as 0.1.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr - buffer);
    return true;
}

bool writeValue(const QJsonValue& value, QByteArray& out)
{
    // Undefined is written as null, like Null; a type outside the listed cases drops to the final
    // return false.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return writeNumber(value, out);
    case QJsonValue::String:
        writeString(value.toString(), out);
        return true;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            // Stops at the first failure; the partial text left in out is discarded by
            // Json::write.
            if (!writeValue(element, out)) {
                return false;
            }
        }
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) {
                out += ',';
            }
            first = false;
            writeString(it.key(), out);
            out += ':';
            if (!writeValue(it.value(), out)) {
                return false;
            }
        }
        out += '}';
        return true;
    }
    }
    return false;
}

} // namespace

std::optional<QByteArray> Json::write(const QJsonValue& value)
{
    QByteArray out;
    if (!writeValue(value, out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QJsonValue> Json::parse(const QByteArray& text, QString* error)
{
    // Qt only parses objects and arrays at the top level; wrapping the text in an array
    // accepts any single value and still rejects trailing garbage.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &parseError);
    // The count catches input that is not exactly one value: empty text becomes [] with no
    // element, and "1,2" becomes [1,2] with two.
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        if (error) {
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("expected exactly one JSON value");
        }
        return std::nullopt;
    }
    return document.array().at(0);
}

bool Json::isInteger(const QJsonValue& value)
{
    // Only Double values can pass. QCborValue gives a whole double within the 64-bit range its
    // integer type, and that is the property tested here.
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}
