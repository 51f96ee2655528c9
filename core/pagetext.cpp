/*
 * Drops the control characters that Unwanted() picks out of a text, building a new string only
 * when there is one to drop.
 */
#include "core/pagetext.h"

namespace {

bool Unwanted(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
}

} // namespace

namespace PageText {

QString Clean(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !Unwanted(text.at(first)))
        ++first;
    if (first == text.size())
        return text; // the usual case: no copy
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).first(first));
    // The character at first is known to be unwanted, so copying resumes after it.
    for (qsizetype i = first + 1; i < text.size(); ++i)
        if (!Unwanted(text.at(i)))
            out.append(text.at(i));
    return out;
}

} // namespace PageText
