import { render, screen, act } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { followLink, goBack, matchPath, navigate, useLocation } from './navigation';
import { isActivePath, navItems } from './navItems';

beforeEach(() => {
  window.history.replaceState(null, '', '/');
  window.scrollTo = vi.fn();
});

describe('matchPath', () => {
  it.each([
    ['/records/:id', '/records/ABC', { id: 'ABC' }],
    ['/records/:id', '/records/ABC/', { id: 'ABC' }],
    ['/records/:id', '/records/a%20b%2Fc', { id: 'a b/c' }],
    ['/records/:id/versions/:version', '/records/A/versions/20250101T000000Z', { id: 'A', version: '20250101T000000Z' }],
    ['/records/:id', '/records/A/other', null],
    ['/records/:id', '/record/A', null],
    ['/records/:id', '/records', null],
    ['/records/:id', '/records/%E0%A4%A', null],
    ['/procedures/:id', '/Procedures/P1', null],
  ])('%s against %s', (pattern, path, expected) => {
    expect(matchPath(pattern, path)).toEqual(expected);
  });
});

describe('isActivePath', () => {
  it.each([
    ['/', '/', true],
    ['/', '/search', false],
    ['/search', '/search', true],
    ['/search', '/records/ABC', true],
    ['/search', '/searching', false],
    ['/procedures', '/procedures/P1', true],
    ['/procedures', '/procedures', true],
    ['/timeline', '/records/ABC', false],
    ['/about-me', '/about-me/x', true],
  ])('%s on %s is %s', (item, path, active) => expect(isActivePath(item, path)).toBe(active));
});

describe('navItems', () => {
  const hrefs = (level: 'standard' | 'simple' | 'guided', compact: boolean) => navItems(level, compact).map((i) => `${i.href} ${i.label}`);
  it.each([
    ['guided', false, ['/ shell.home', '/people shell.myPeople', '/search shell.askMyMemory']],
    ['simple', true, ['/ shell.home', '/search shell.search', '/procedures shell.steps', '/about-me format.aboutMe']],
    ['standard', false, ['/ shell.attention', '/search shell.search', '/procedures format.procedures', '/timeline shell.timeline', '/about-me format.aboutMe']],
    ['standard', true, ['/ shell.attention', '/search shell.search', '/procedures shell.steps', '/about-me format.aboutMe']],
  ] as const)('%s (compact %s)', (level, compact, expected) => expect(hrefs(level, compact)).toEqual(expected));
});

function Where() {
  const { path, query } = useLocation();
  return <p data-testid="where">{`${path}?${query.toString()}`}</p>;
}

describe('navigate and followLink', () => {
  it('pushes or replaces, tells every reader and scrolls to the top', () => {
    render(<Where />);
    const length = window.history.length;
    act(() => navigate('/search?q=x'));
    expect(screen.getByTestId('where')).toHaveTextContent('/search?q=x');
    expect(window.history.length).toBe(length + 1);
    act(() => navigate('/timeline', true));
    expect(screen.getByTestId('where')).toHaveTextContent('/timeline?');
    expect(window.history.length).toBe(length + 1);
    expect(window.scrollTo).toHaveBeenCalledWith(0, 0);
  });

  it.each([
    ['a plain click', {}, true],
    ['Ctrl', { ctrlKey: true }, false],
    ['Meta', { metaKey: true }, false],
    ['Shift', { shiftKey: true }, false],
    ['Alt', { altKey: true }, false],
    ['the middle button', { button: 1 }, false],
  ])('%s is routed: %s', (_name, init, routed) => {
    render(
      <>
        <a href="/procedures" onClick={(e) => followLink(e, '/procedures')}>
          link
        </a>
        <Where />
      </>,
    );
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
    act(() => {
      screen.getByText('link').dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(routed);
    expect(screen.getByTestId('where')).toHaveTextContent(routed ? '/procedures' : '/?');
  });

  it('goBack goes home when the history holds one entry', () => {
    render(<Where />);
    vi.spyOn(window.history, 'length', 'get').mockReturnValue(1);
    act(() => goBack());
    expect(screen.getByTestId('where')).toHaveTextContent('/?');
    const back = vi.spyOn(window.history, 'back').mockImplementation(() => {});
    vi.spyOn(window.history, 'length', 'get').mockReturnValue(3);
    goBack();
    expect(back).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
  });
});
