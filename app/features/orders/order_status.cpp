/*
 * Keeps the texts, icons, colours and allowed moves of the order statuses. Stored text, labels and
 * icon come from one table indexed by the enum value, while the moves and the colours are switches
 * of their own. A stored text is parsed back by searching the same table, so writing and reading
 * agree. A new status has to be added to the enum, the table, the status lists and both switches.
 */
#include "features/orders/order_status.h"

#include "core/translation_service.h"
#include "ui/theme_data.h"

namespace kp {

namespace {

struct StatusInfo
{
    OrderStatus status;
    const char *stored;
    const char *label;
    const char *chip;
    const char *icon;
};

// Labels are Turkish text keys; they reach the screen through translate().
constexpr StatusInfo kStatuses[] = {
    { OrderStatus::draft, "draft", "Taslak", "Taslak", "✎" },
    { OrderStatus::ready, "ready", "Hazır", "Hazır", "▣" },
    { OrderStatus::shipped, "shipped", "Yolda", "Yolda", "➜" },
    { OrderStatus::delivered, "delivered", "Teslim edilmiş", "Teslim edildi", "✓" },
    { OrderStatus::cancelled, "cancelled", "İptal edilmiş", "İptal", "✕" },
};

const StatusInfo &info(OrderStatus status)
{
    // The enum value is the row index, so the table must keep the enum's declaration order; a
    // swapped row would store the wrong text for an order.
    return kStatuses[int(status)];
}

} // namespace

const QList<OrderStatus> &allOrderStatuses()
{
    static const QList<OrderStatus> all { OrderStatus::draft, OrderStatus::ready,
        OrderStatus::shipped, OrderStatus::delivered, OrderStatus::cancelled };
    return all;
}

const QList<OrderStatus> &openOrderStatuses()
{
    static const QList<OrderStatus> open { OrderStatus::draft, OrderStatus::ready,
        OrderStatus::shipped };
    return open;
}

QString orderStatusText(OrderStatus status)
{
    return QString::fromLatin1(info(status).stored);
}

OrderStatus parseOrderStatus(const QString &text)
{
    for (const StatusInfo &s : kStatuses) {
        if (text == QLatin1String(s.stored))
            return s.status;
    }
    // Matching is case-sensitive: "Ready" or an empty text ends here as draft, and so counts as
    // open.
    return OrderStatus::draft;
}

QString orderStatusDebugText(OrderStatus status)
{
    return QStringLiteral("OrderStatus.") + orderStatusText(status);
}

bool isOpenOrderStatus(OrderStatus status)
{
    return status != OrderStatus::delivered && status != OrderStatus::cancelled;
}

// No list holds delivered, so canMoveTo(ready, delivered) is false. Staying put is no move either:
// draft to draft is refused.
QList<OrderStatus> allowedNextStatuses(OrderStatus from)
{
    switch (from) {
    case OrderStatus::draft:
        return { OrderStatus::ready, OrderStatus::cancelled };
    case OrderStatus::ready:
        return { OrderStatus::shipped, OrderStatus::draft, OrderStatus::cancelled };
    case OrderStatus::shipped:
        return { OrderStatus::ready, OrderStatus::cancelled };
    // Both are final: the empty list below refuses every move out of them.
    case OrderStatus::delivered:
    case OrderStatus::cancelled:
        break;
    }
    return {};
}

bool canMoveTo(OrderStatus from, OrderStatus to)
{
    return allowedNextStatuses(from).contains(to);
}

QString orderStatusLabel(OrderStatus status)
{
    return translate(QString::fromUtf8(info(status).label));
}

QString orderStatusChipLabel(OrderStatus status)
{
    return translateAs(QString::fromUtf8(info(status).chip), QStringLiteral("durum"));
}

QString orderStatusIcon(OrderStatus status)
{
    return QString::fromUtf8(info(status).icon);
}

QColor orderStatusColor(OrderStatus status)
{
    // The palette is picked on each call, so a colour kept by a caller does not follow a later
    // theme change.
    const Palette p = currentThemeBrightness() == Brightness::Dark ? darkPalette() : lightPalette();
    switch (status) {
    case OrderStatus::draft:
        return p.mutedText;
    case OrderStatus::ready:
        return p.accentText;
    case OrderStatus::shipped:
        return p.warningText;
    case OrderStatus::delivered:
        return p.positive;
    case OrderStatus::cancelled:
        // Cancelled takes the danger colour after the switch, which also gives every path a return
        // value.
        break;
    }
    return p.dangerText;
}

} // namespace kp
