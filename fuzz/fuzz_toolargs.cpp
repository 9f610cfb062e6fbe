// libFuzzer entry point: one input read as a tool call's JSON arguments and
// put through the checks every tool runs before a session acts on them:
// the size limits, the key check, the typed readers, the nested-spec check
// and the search filter with its raw catalog filter.
#include "catalog/query.h"
#include "headless/session/keygroups.h"
#include "headless/session/searchfilter.h"
#include "headless/session/toolargs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// A camelCase reference form with a value of every type and a nested object,
// as the export and import specs are checked against theirs.
const QJsonObject &referenceForm()
{
    static const QJsonObject form = QJsonDocument::fromJson(R"({
        "folder": "", "quality": 90, "dontEnlarge": true, "keywordsAsHierarchy": false,
        "nameTemplate": "{filename}", "sizes": [1, 2],
        "watermark": {"kind": 0, "text": "", "opacity": 50, "anchor": "bottom_right"}
    })").object();
    return form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace pk::headless;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    bool ok = false;
    pk::catalog::parseRuleGroup(bytes, &ok);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return 0;
    const QJsonObject arguments = document.object();
    argumentSizeError(arguments);
    unknownKeyError(arguments, searchKeys(), QStringLiteral("the search spec"));

    QString error;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const QString key = it.key();
        bool flag = false;
        readBool(arguments, key, flag, &error);
        int number = 0;
        readInt(arguments, key, -1000, 1000, number, &error);
        QString text;
        readText(arguments, key, text, &error);
        qint64 whole = 0;
        readWholeNumber(it.value(), -kMaxWholeNumber, kMaxWholeNumber, whole);
        checkOneOf(key, it.value().toString(), searchNumberKeys(), &error);
        jsonTypeWord(it.value());
    }

    QJsonObject merged = referenceForm();
    checkNested(arguments, referenceForm(), QStringLiteral("\"spec\""), merged, &error);

    pk::catalog::RuleGroup group;
    if (parseSearchFilter(arguments, group, &error))
        group.toCompactJson();
    const pk::catalog::RuleGroup raw = pk::catalog::RuleGroup::fromJson(arguments, &ok);
    raw.toCompactJson();
    return 0;
}
