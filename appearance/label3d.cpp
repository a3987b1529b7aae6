#include "appearance/label3d.h"

TmyLabel3d::TmyLabel3d(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TmyLabel3d::setAStyle3D(T3DEffect style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

void TmyLabel3d::setAShadeRightBottom(const QColor& color)
{
    if (color == m_shadeRightBottom)
        return;
    m_shadeRightBottom = color;
    update();
}

void TmyLabel3d::setAShadeLeftTop(const QColor& color)
{
    if (color == m_shadeLeftTop)
        return;
    m_shadeLeftTop = color;
    update();
}

void TmyLabel3d::setAHShadeOffSet(int offset)
{
    if (offset == m_hShadeOffset)
        return;
    m_hShadeOffset = offset;
    update();
}

void TmyLabel3d::setAVShadeOffSet(int offset)
{
    if (offset == m_vShadeOffset)
        return;
    m_vShadeOffset = offset;
    update();
}
