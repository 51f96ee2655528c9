/*
 * Builds the about window from two embedded pictures, two text lines and a confirming button, all
 * placed at fixed positions.
 */
#include "ui/account/about.h"

#include "ui/swgraphics.h"

#include <QLabel>
#include <QPushButton>

TFmAbout::TFmAbout(QWidget* parent) : TWnd(parent, QStringLiteral("关于Trovex")) {
    resize(362, 242);
    // The window is the parent of each widget and deletes it, so the destructor has nothing to
    // free.
    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    // The 360-pixel width leaves one pixel free on either side of the 362-pixel window.
    imgTitle->setGeometry(1, TitleHeight + 1, 360, 60);
    TSWGraphics::LoadFrameResource(imgTitle, QStringLiteral("aboutus01"), QStringLiteral("PNG"));
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(16, 92, 96, 96);
    TSWGraphics::LoadFrameResource(imgLogo, QStringLiteral("aboutus02"), QStringLiteral("PNG"));

    Label1 = new QLabel(QStringLiteral("Trovex版本：2012V2.0正式版"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(128, 110, 220, 22);
    Label2 = new QLabel(QStringLiteral("为淘宝卖家寻找同行店铺与同行客户"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(128, 138, 220, 22);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Depends on the resize above, because height() places the button in the bottom strip.
    btnOK->setGeometry(274, height() - BottomHeight + 4, 76, 26);
    // Lets Enter press the button.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { CloseWithResult(true); });
}

TFmAbout::~TFmAbout() = default;
