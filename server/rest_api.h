#pragma once

// The REST interface over tables and remote procedures. Each call runs in one transaction on
// the given connection, as the caller's role with the caller's id set locally, so that the
// row-level rules of the database decide what it may read and write.

#include "api_error.h"
#include "http_types.h"
#include "request_context.h"
#include "schema_catalog.h"

namespace kpb {

class PgConnection;

class RestApi
{
public:
    explicit RestApi(const SchemaCatalog &catalog)
        : m_catalog(catalog)
    { }

    /// GET, POST, PATCH and DELETE on /rest/v1/<table>.
    HttpReply table(PgConnection &connection, const RequestContext &context,
        const HttpRequest &request, const QString &tableName) const;
    /// POST /rest/v1/rpc/<name> with the named parameters as a JSON object.
    HttpReply rpc(PgConnection &connection, const RequestContext &context,
        const HttpRequest &request, const QString &functionName) const;

    /// Runs statement in a request transaction as the caller and answers its single text
    /// value; retries a serialization failure or deadlock a few times. rowCount and total take
    /// the statement's second and third columns where it has them.
    static std::optional<QByteArray> runAsCaller(PgConnection &connection,
        const RequestContext &context, bool readOnly, const QByteArray &statement,
        const QList<std::optional<QByteArray>> &params, ApiError *error, int *rowCount = nullptr,
        qint64 *total = nullptr);

private:
    const SchemaCatalog &m_catalog;
};

} // namespace kpb
