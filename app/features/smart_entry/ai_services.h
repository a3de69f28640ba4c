#pragma once

// Which services read a smart entry, and where, as the server's owner named them: the server
// answers "ai-services" with {"transcription": {"name", "location"} | null, "reading": … | null}.
// The consent dialog and the privacy policy show these names and nothing else, so a shop
// consents to what happens; with no service set up, smart entry says so and asks nothing.
//
//   auto learning = AiServiceTexts::instance().refresh();
//   const std::optional<AiServices> services = co_await learning;   // none: not learned
//
// AiServiceTexts is also the QML singleton of the dialog and the policy (texts in the app's
// language, following a switch of it).

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kp {

struct AiService
{
    QString name;
    /// Where the data is processed; empty when the owner did not say.
    QString location;
    bool operator==(const AiService &) const = default;
};

struct AiServices
{
    /// Turns recordings into text.
    std::optional<AiService> transcription;
    /// Reads the text of a sentence or a photo into lines.
    std::optional<AiService> reading;

    bool setUp() const { return transcription || reading; }
    bool operator==(const AiServices &) const = default;
};

/// Reads the server's reply; none when it is not of that shape (a service without a name
/// included: it could not be shown).
std::optional<AiServices> aiServicesFromJson(const QJsonValue &reply);

class AiServiceTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The server answered which services it uses.
    Q_PROPERTY(bool known READ known NOTIFY changed)
    /// At least one service is set up.
    Q_PROPERTY(bool setUp READ setUp NOTIFY changed)
    Q_PROPERTY(QString transcriptionName READ transcriptionName NOTIFY changed)
    Q_PROPERTY(QString transcriptionPurpose READ transcriptionPurpose NOTIFY changed)
    Q_PROPERTY(QString readingName READ readingName NOTIFY changed)
    Q_PROPERTY(QString readingPurpose READ readingPurpose NOTIFY changed)
    /// What the dialog says when no service can be named (not set up, or not learned).
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    /// The privacy policy's sentences on smart entry.
    Q_PROPERTY(QString policyText READ policyText NOTIFY changed)
public:
    /// Asks the server; none when it could not be asked or answered otherwise.
    using Source = std::function<QCoro::Task<std::optional<AiServices>>()>;

    /// Not default-constructible, so QML takes the process-wide holder from create().
    explicit AiServiceTexts(QObject *parent);

    /// The process-wide holder, also QML's singleton.
    static AiServiceTexts &instance();
    static AiServiceTexts *create(QQmlEngine *, QJSEngine *);

    /// Learns the services again; the texts follow. Answers what was learned.
    QCoro::Task<std::optional<AiServices>> refresh();
    /// For QML: refresh() in the background.
    Q_INVOKABLE void reload();
    /// Replaces where the services are learned (tests); none asks the app's backend.
    void setSource(Source source);
    /// Shows these services (none: not learned).
    void setServices(std::optional<AiServices> services);
    std::optional<AiServices> services() const { return m_services; }

    bool known() const { return m_services.has_value(); }
    bool setUp() const { return m_services && m_services->setUp(); }
    QString transcriptionName() const;
    QString transcriptionPurpose() const;
    QString readingName() const;
    QString readingPurpose() const;
    QString unavailableText() const;
    QString policyText() const;

    /// "Akıllı giriş bu sunucuda kurulu değil…", the answer of every smart-entry path then; a
    /// program started without a server says that no server is set up instead.
    static QString notSetUpText();
    /// The answer of a smart-entry path when the server could not tell its services.
    static QString notLearnedText();

Q_SIGNALS:
    void changed();

private:
    std::optional<AiServices> m_services;
    Source m_source;
};

} // namespace kp
