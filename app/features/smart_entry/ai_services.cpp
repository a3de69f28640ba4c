/*
 * Learns from the backend which services transcribe and read an entry, and builds the texts that
 * name them for the user. A refresh asks the source that was set, or else the backend, and stores
 * the result in m_services; the names, purposes and policy text are worked out from it at each
 * call. Two kinds of nothing are kept apart throughout: an empty optional means the services could
 * not be learned, while an AiServices without entries means that none is set up.
 */
#include "features/smart_entry/ai_services.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/language_change.h"
#include "core/translation_service.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonObject>
#include <QPointer>

namespace kp {

namespace {

/// One service of the reply: none for null, nothing readable for anything but a named object.
std::optional<std::optional<AiService>> serviceFromJson(const QJsonValue &value)
{
    // The outer optional tells whether the value was readable, the inner one whether a service is
    // set. A missing key gives an undefined value, not null, so it ends as unreadable below: a
    // server without a service has to send null for it.
    if (value.isNull())
        return std::optional<AiService> {};
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QString name = o.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return std::optional<AiService> { AiService {
        name, o.value(QStringLiteral("location")).toString().trimmed() } };
}

// The purpose and the place are translated apart and joined by a space; with the location "Ankara"
// the second part reads "İşlendiği yer: Ankara."
QString purposeWithPlace(const QString &purpose, const AiService &service)
{
    const QString place = service.location.isEmpty()
        ? translate(QStringLiteral("İşlendiği yer bildirilmemiş."))
        : translate(QStringLiteral("İşlendiği yer: {0}."), { service.location });
    return translate(purpose) + QLatin1Char(' ') + place;
}

/// "Ad (yer): iş" for the policy's list.
QString policyItem(const AiService &service, const QString &purpose)
{
    const QString who = service.location.isEmpty()
        ? service.name
        : translate(QStringLiteral("{0} ({1})"), { service.name, service.location });
    return who + QStringLiteral(": ") + translate(purpose);
}

// Kept in the source language and translated at each use, so a text built after a language change
// comes out in the new language.
const char *const transcriptionWork = "Ses dosyası seçtiğinizde, sesin yazıya çevrilmesi.";
const char *const readingWork = "Konuşmanın ya da fotoğraftaki yazının metninin ürün, tutar ve "
                                "müşteri satırlarına ayrılması.";

QCoro::Task<std::optional<AiServices>> askTheBackend()
{
    // A program started without a server has nobody to name a service: none is set up, which
    // is known, not a connection to try again.
    if (!BackendClient::instance().isConfigured())
        co_return AiServices {};
    auto call = BackendClient::instance().invokeFunction(
        QStringLiteral("ai-services"), QJsonObject {}, 15'000);
    const Result<FunctionResponse> reply = co_await call;
    // The failure is tested first because a failed result has no reply to take a status from. A
    // status other than 200 also counts as not learned.
    if (reply.isFailure() || reply.value().status != 200)
        co_return std::nullopt;
    co_return aiServicesFromJson(reply.value().data);
}

} // namespace

std::optional<AiServices> aiServicesFromJson(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    const auto transcription = serviceFromJson(o.value(QStringLiteral("transcription")));
    const auto reading = serviceFromJson(o.value(QStringLiteral("reading")));
    // One unreadable entry rejects the whole reply: with a good "reading" and a "transcription"
    // without a name, nothing is learned, so a half-known list is not shown as complete.
    if (!transcription || !reading)
        return std::nullopt;
    return AiServices { *transcription, *reading };
}

AiServiceTexts::AiServiceTexts(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
}

AiServiceTexts &AiServiceTexts::instance()
{
    // Built once, at the first call, which may come from another thread; moving the object gives
    // it the application's thread, where its queued calls and events are then handled.
    static AiServiceTexts *texts = [] {
        auto *t = new AiServiceTexts(nullptr);
        if (auto *app = QCoreApplication::instance())
            t->moveToThread(app->thread());
        return t;
    }();
    return *texts;
}

AiServiceTexts *AiServiceTexts::create(QQmlEngine *, QJSEngine *)
{
    AiServiceTexts *texts = &instance();
    // Without this the QML engine could take ownership of the object and delete it, while C++
    // callers go on using the same instance.
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

QCoro::Task<std::optional<AiServices>> AiServiceTexts::refresh()
{
    QPointer<AiServiceTexts> self(this);
    auto learning = m_source ? m_source() : askTheBackend();
    std::optional<AiServices> learned = co_await learning;
    // The result is stored even when it is none, so a failed refresh replaces services learned
    // earlier and the texts turn to "not learned". The caller gets its own copy even if this
    // object is gone by now.
    if (self)
        setServices(learned);
    co_return learned;
}

void AiServiceTexts::reload()
{
    // The pointer is handed over as a parameter, not captured: a coroutine keeps its parameters in
    // its frame, while the captures would go with the temporary lambda.
    startInBackground(
        [](QPointer<AiServiceTexts> self) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto learning = self->refresh();
            co_await learning;
        }(this),
        QStringLiteral("⚠️ [AI] Akıllı giriş hizmetleri öğrenilemedi: "));
}

void AiServiceTexts::setSource(Source source)
{
    m_source = std::move(source);
}

void AiServiceTexts::setServices(std::optional<AiServices> services)
{
    // An unchanged result stays silent, so repeated refreshes do not make bound texts update for
    // nothing.
    if (services == m_services)
        return;
    m_services = std::move(services);
    emit changed();
}

QString AiServiceTexts::transcriptionName() const
{
    return m_services && m_services->transcription ? m_services->transcription->name : QString();
}

QString AiServiceTexts::transcriptionPurpose() const
{
    if (!m_services || !m_services->transcription)
        return {};
    return purposeWithPlace(QString::fromUtf8(transcriptionWork), *m_services->transcription);
}

QString AiServiceTexts::readingName() const
{
    return m_services && m_services->reading ? m_services->reading->name : QString();
}

QString AiServiceTexts::readingPurpose() const
{
    if (!m_services || !m_services->reading)
        return {};
    return purposeWithPlace(QString::fromUtf8(readingWork), *m_services->reading);
}

QString AiServiceTexts::unavailableText() const
{
    if (setUp())
        return {};
    // Being known is what tells the two reasons apart: a server that answered without services
    // gives the first text, a failed question the second.
    return known() ? notSetUpText() : notLearnedText();
}

QString AiServiceTexts::policyText() const
{
    if (!known())
        return translate(QStringLiteral(
            "Akıllı girişin hangi hizmetlerle çalıştığı sunucudan öğrenilemedi; bu hizmetler, "
            "bir girdi gönderilmeden önce adları ve yerleriyle gösterilir ve izniniz sorulur."));
    if (!setUp())
        return translate(QStringLiteral("Akıllı giriş bu sunucuda kurulu değil; sesli ve "
                                        "fotoğrafla girilen kayıtlar hiçbir yapay zeka "
                                        "hizmetine gönderilmez."));
    // From here m_services is read without a check of its own, which relies on the two returns
    // above; they also leave at least one item for the list.
    QStringList items;
    if (m_services->transcription)
        items.append(policyItem(*m_services->transcription, QString::fromUtf8(transcriptionWork)));
    if (m_services->reading)
        items.append(policyItem(*m_services->reading, QString::fromUtf8(readingWork)));
    // The first bullet is written by hand and join() puts the others between the items, so one
    // service gives "• A" and two give "• A", a line break and "• B".
    return translate(QStringLiteral("Akıllı giriş, bu sunucunun sahibinin seçtiği hizmetlerle "
                                    "çalışır:"))
        + QLatin1Char('\n') + QStringLiteral("• ") + items.join(QStringLiteral("\n• "))
        + QLatin1Char('\n')
        + translate(QStringLiteral(
            "Bu hizmetlere veri, yalnız açık izninizden sonra ve yalnız o anki girdi için gider; "
            "müşteri listeniz ya da defterinizin tamamı gitmez. İzni Ayarlar > Güvenlik "
            "bölümünden geri alabilirsiniz."));
}

QString AiServiceTexts::notSetUpText()
{
    // Without a configured backend askTheBackend() also reports an empty set of services, so this
    // test is needed to tell an installation with no server from a server with no services.
    if (!BackendClient::instance().isConfigured())
        return translate(
            QStringLiteral("Akıllı giriş bir sunucunun hizmetleriyle çalışır; bu "
                           "kurulumda sunucu tanımlı değil. Kaydı elle girebilirsiniz."));
    return translate(
        QStringLiteral("Akıllı giriş bu sunucuda kurulu değil; kaydı elle girebilirsiniz."));
}

QString AiServiceTexts::notLearnedText()
{
    return translate(QStringLiteral("Akıllı giriş hizmetleri sunucudan öğrenilemedi; bağlantınızı "
                                    "kontrol edip tekrar deneyin."));
}

} // namespace kp
