import { fireEvent, render, screen } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SupportLevel } from '../api/backend';
import { buildTheme } from '../theme/theme';
import { BrandMark } from './BrandMark';
import { Button } from './Button';
import { Icon } from './Icon';
import { IconSet } from './icons';
import { areaName } from './names';
import { Notice } from './Notice';
import { TextLink } from './TextLink';

const ICON_NAMES =
  'logo bell search steps timeline book home laptop phone lock key calendar file flag history layers checkCircle noEntry clock folder check chevronRight chevronDown chevronUp arrowRight arrowLeft help restart info warning pause eye server shield person people archive heart pencil sun cup pin star call scales copy more plus close'.split(' ');

beforeEach(() => window.history.replaceState(null, '', '/'));

function at(level: SupportLevel, ui: React.ReactNode) {
  return render(<ThemeProvider theme={buildTheme('light', level)}>{ui}</ThemeProvider>);
}

describe('Icon', () => {
  it('has exactly the 49 drawings', () => {
    expect(Object.keys(IconSet)).toEqual(ICON_NAMES);
  });

  it.each(ICON_NAMES)('%s draws something inside a 24 box', (name) => {
    const { container } = render(<Icon name={name as keyof typeof IconSet} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.querySelectorAll('path, circle').length).toBeGreaterThan(0);
  });

  it('draws the logo exactly, at stroke 1.9, and the rest at 1.75', () => {
    const { container } = render(
      <>
        <Icon name="logo" />
        <Icon name="bell" />
        <Icon name="bell" stroke={2.4} />
      </>,
    );
    const [logo, bell, given] = [...container.querySelectorAll('svg')];
    expect(logo!.querySelector('path')!.getAttribute('d')).toBe('M20 12a8 8 0 1 1-2.4-5.7');
    const centre = logo!.querySelector('circle')!;
    expect([centre.getAttribute('cx'), centre.getAttribute('cy'), centre.getAttribute('r')]).toEqual(['12', '12', '2.4']);
    expect(logo!.getAttribute('stroke-width')).toBe('1.9');
    expect(bell!.getAttribute('stroke-width')).toBe('1.75');
    expect(given!.getAttribute('stroke-width')).toBe('2.4');
    expect(logo!.getAttribute('stroke-linecap')).toBe('round');
  });

  it('draws more as three dots at stroke 3', () => {
    const { container } = render(<Icon name="more" />);
    expect(container.querySelector('path')!.getAttribute('stroke-width')).toBe('3');
  });

  it('is hidden from screen readers unless labelled', () => {
    render(
      <>
        <Icon name="lock" />
        <Icon name="key" label="PAPER code" />
      </>,
    );
    expect(screen.getAllByRole('img')).toHaveLength(1);
    expect(screen.getByRole('img', { name: 'PAPER code' })).toBeInTheDocument();
  });
});

describe('Button', () => {
  it.each([
    ['guided', 'big', '96px', '26px'],
    ['simple', 'big', '84px', '22px'],
    ['standard', 'big', '56px', '18px'],
    ['standard', 'small', '44px', '14px'],
    ['simple', 'small', '56px', '20px'],
    ['guided', 'normal', '64px', '24px'],
  ] as const)('%s %s: at least %s high with %s text', (level, size, height, font) => {
    at(level, <Button size={size}>Go</Button>);
    expect(screen.getByRole('button', { name: 'Go' })).toHaveStyle({ minHeight: height, fontSize: font });
  });

  it('breaks its label between words only, as a link too', () => {
    at('guided', <><Button>Lock now</Button><Button href="/new">New record</Button></>);
    expect(screen.getByRole('button', { name: 'Lock now' })).toHaveStyle({ overflowWrap: 'break-word' });
    expect(screen.getByRole('link', { name: 'New record' })).toHaveStyle({ overflowWrap: 'break-word' });
  });

  it('with an href is a link that navigates on a plain click after its on-click', () => {
    const onClick = vi.fn();
    at('standard', <Button href="/new" onClick={onClick}>New</Button>);
    const link = screen.getByRole('link', { name: 'New' });
    fireEvent.click(link);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(window.location.pathname).toBe('/new');
  });

  it('does not navigate when its on-click cancels or a modifier is held', () => {
    at(
      'standard',
      <>
        <Button href="/a" onClick={(e) => e.preventDefault()}>A</Button>
        <Button href="/b">B</Button>
      </>,
    );
    fireEvent.click(screen.getByRole('link', { name: 'A' }));
    expect(window.location.pathname).toBe('/');
    fireEvent.click(screen.getByRole('link', { name: 'B' }), { ctrlKey: true });
    expect(window.location.pathname).toBe('/');
  });

  it('disabled with an href is a disabled button, not a link', () => {
    at('standard', <Button href="/new" disabled>New</Button>);
    expect(screen.queryByRole('link')).toBeNull();
    expect(screen.getByRole('button', { name: 'New' })).toBeDisabled();
  });

  it('takes its accessible name from label', () => {
    at('standard', <Button label="Test 2026-01-31 again" variant="secondary">Test again</Button>);
    expect(screen.getByRole('button', { name: 'Test 2026-01-31 again' })).toHaveAttribute('type', 'button');
  });
});

describe('TextLink, Notice, BrandMark, areaName', () => {
  it('TextLink runs its on-click and navigates', () => {
    const onClick = vi.fn();
    at('standard', <TextLink href="/settings" onClick={onClick}>Settings</TextLink>);
    fireEvent.click(screen.getByRole('link', { name: 'Settings' }));
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(window.location.pathname).toBe('/settings');
  });

  it('a state Notice takes the state colours and the given role', () => {
    at('guided', <Notice state="urgent" role="alert" title="Failed">text</Notice>);
    const notice = screen.getByRole('alert');
    expect(notice).toHaveStyle({ background: '#F9E0D6', borderRadius: '20px', padding: '24px 30px' });
  });

  it('BrandMark shows the product name at 0.74 of the size', () => {
    at('standard', <BrandMark size={40} />);
    expect(screen.getByText('Quenmarrow')).toHaveStyle({ fontSize: '30px' });
  });

  it.each([
    ['myself', 'About me'],
    ['infrastructure', 'Equipment and services'],
    ['legacy', 'Legacy'],
    ['elsewhere', 'elsewhere'],
    ['toString', 'toString'],
  ])('areaName(%s) is %s', (key, name) => expect(areaName(key)).toBe(name));
});
