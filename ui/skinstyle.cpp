/*
 * Gives the whole application one fixed light look. Palette assembles the colours from SkinPalette
 * for the active, inactive and disabled groups, and ApplyTo installs it on top of the Fusion
 * style.
 */
#include "ui/skinstyle.h"

#include "ui/skinpalette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace SkinStyle {

QPalette Palette() {
    const QColor text = SkinPalette::Text();
    const QColor muted = SkinPalette::MutedText();
    // This constructor derives a full set of roles from the one colour, so a role that is not
    // named below still gets a value that does not come from the desktop theme.
    QPalette p(SkinPalette::Background());
    // Both groups get identical colours, so a window looks the same when it loses the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, SkinPalette::Background());
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, SkinPalette::Surface());
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, muted);
        p.setColor(group, QPalette::Button, SkinPalette::Tint());
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, SkinPalette::Tint());
        p.setColor(group, QPalette::Mid, SkinPalette::Line());
        p.setColor(group, QPalette::Dark, SkinPalette::AccentDark());
        p.setColor(group, QPalette::Shadow, SkinPalette::AccentDeep());
        p.setColor(group, QPalette::Highlight, SkinPalette::Accent());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, SkinPalette::Cap());
        p.setColor(group, QPalette::LinkVisited, SkinPalette::AccentDeep());
        p.setColor(group, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
        p.setColor(group, QPalette::ToolTipText, text);
    }
    // Disabled: the same light surfaces, greyed texts.
    p.setColor(QPalette::Disabled, QPalette::Window, SkinPalette::Background());
    // Input fields turn from white to Surface when disabled. Roles not set for this group, such as
    // Link, keep what the constructor gave them.
    p.setColor(QPalette::Disabled, QPalette::Base, SkinPalette::Surface());
    p.setColor(QPalette::Disabled, QPalette::Button, SkinPalette::Tint());
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, muted);
    // A selection in a disabled control fades from Accent to the pale Line colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, SkinPalette::Line());
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    return p;
}

void ApplyTo(QApplication& app) {
    Q_UNUSED(app);
    // The factory returns null for a style it does not know; the current style then stays and the
    // palette is still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion); // the application owns it from now on
    // Set after the style, so that this palette and not the style's standard one is in force at
    // the end.
    QApplication::setPalette(Palette());
}

} // namespace SkinStyle
